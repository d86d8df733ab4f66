#pragma once
// The contractor objects that the main window lends to the other windows: the
// company's shared contractor repository, the registry-check history, the
// contractor registry behind the registry buttons, and the save handler of
// editable cards; with the two operations behind the hooks ContractorCreatorProvider
// and ContractorOpenerProvider. One object lives with the main window (Current()); the
// repository and the history belong to the chosen company and are dropped when
// the company changes, the registry stays.
#include "windows/contractors/ContractorEditorSetup.h"

#include <functional>
#include <memory>

namespace vendaro {

class TMainHost;
class TDbConnection;

class TContractorMainObjects {
public:
    explicit TContractorMainObjects(TMainHost& host);
    ~TContractorMainObjects();
    TContractorMainObjects(const TContractorMainObjects&) = delete;
    TContractorMainObjects& operator=(const TContractorMainObjects&) = delete;

    // The object of the main window; null without one.
    static TContractorMainObjects* Current();
    static void SetCurrent(std::unique_ptr<TContractorMainObjects> objects);

    // The registry, made on first use over the session's online registry service;
    // every call brings its requester NIP, white list, history, user and repository up to date.
    TContractorRegistry& ContractorRegistry();
    // Null without a connected database and a company, or when it could not be prepared.
    TContractorCheckHistory* CheckHistory();
    // Raises EContractorError without a connection or a company.
    TContractorRepository& ContractorRepository();

    void SaveContractor(TContractor& contractor, QString& message, bool& saved);
    static void ContractorSaveDenied(TContractor& contractor, QString& message, bool& saved);
    void ConfigureContractorForm(TContractorEditorSetup& setup, int excludeId, bool mayEdit);
    bool CreateContractor(TContractor& contractor);
    bool OpenContractor(int contractorId);
    void UpdateContractorShortcuts();

    // The session was bound again: the company's objects go.
    void SessionBound();
    // At a refresh of the session view: a change of company drops the company's objects.
    void CompanyMayHaveChanged();

private:
    TDbConnection* Connection() const;
    bool HasCompany() const;
    void FreeCompanyObjects();
    void ReloadContractorList(int selectId);

    TMainHost& FHost;
    int FCompanyId = 0;
    std::unique_ptr<TContractorRepository> FContractors;
    std::unique_ptr<TContractorRegistry> FContractorRegistry;
    std::unique_ptr<TContractorCheckHistory> FCheckHistory;
};

} // namespace vendaro
