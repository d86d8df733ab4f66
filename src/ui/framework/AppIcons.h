#pragma once
// The program's own icon set. Every window, button, dialog and window
// catalogue names a picture by TAppIcon; the pictures are small SVG drawings
// on a 32 x 32 grid in five colours, drawn sharp at any size and scale.
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>

class QAbstractButton;
class QLabel;

namespace vendaro {

enum TAppIcon {
    aiDatabase, aiAdd, aiDelete, aiDefault, aiTestConnection, aiSave, aiCancel, aiFolder, aiSearch, aiVerify,
    aiDownload, aiContractor, aiServer, aiUser, aiUsers, aiPassword, aiLogin, aiLogout, aiInfo, aiExit,
    aiOk, aiNo, aiQuestion, aiWarning, aiError, aiSuccess, aiExchangeRate, aiSettings, aiEdit, aiOkAll,
    aiVehicle, aiPrint, aiUndock, aiDock, aiRefresh, aiPrior, aiNext, aiProject, aiBoard, aiMail,
    aiBilling, aiProduct, aiWarehouse, aiAssembly, aiWaste, aiMinus, aiCopy, aiPercent, aiCashDesk, aiPin,
    aiPinned, aiBarcode, aiTerminal, aiCalendar, aiFamily, aiSchool, aiMedical, aiPiggyBank, aiPriceTag, aiBatch,
    aiWasteMunicipal, aiRecordCard, aiRecordCardMunicipal
};
inline constexpr int AppIconCount = aiRecordCardMunicipal + 1;

// The SVG document of the icon: the fixed head with the five colour classes,
// the icon's paths, "</svg>".
QString AppIconSvg(TAppIcon icon);
// A scalable icon for buttons, actions and tabs.
QIcon AppIconIcon(TAppIcon icon);
// The icon drawn as a square of `size` pixels (transparent background).
QImage AppIconImage(TAppIcon icon, int size);
QPixmap AppIconPixmap(TAppIcon icon, int size);
// A button's glyph: the icon at `size` pixels at 100 % (it follows the window scale).
void AssignAppIcon(QAbstractButton* button, TAppIcon icon, int size);
// A picture label showing the icon at `size` pixels at 100 %.
void AssignAppIcon(QLabel* label, TAppIcon icon, int size);

} // namespace vendaro
