#pragma once
// A write of the asset register run from a window: a refusal of the register
// (or of the company store) goes to the window's status line in red and
// answers false; the window keeps what it showed.
#include "assets/FixedAsset.h"
#include "masterdata/company/Company.h"
#include "ui/framework/AppCodeForm.h"

#include <functional>

namespace vendaro {

inline bool RunAssetStoreCall(TAppCodeForm& form, const std::function<void()>& call)
{
    try {
        call();
        return true;
    } catch (const EFixedAssetError& e) {
        form.SetStatus(e.Message(), true);
    } catch (const ECompanyError& e) {
        form.SetStatus(e.Message(), true);
    }
    return false;
}

} // namespace vendaro
