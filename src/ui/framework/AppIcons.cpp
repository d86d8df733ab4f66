/*
 * Builds each icon as a small SVG document and rasterises it with Qt's SVG renderer whenever a
 * picture is needed. AppIconSvg joins a shared head, the body picked from a table by enum value,
 * and a closing tag; Paint parses that text and draws it, and both the icon engine and
 * AppIconImage go through Paint. Buttons receive a QIcon that redraws itself at the requested
 * size, while labels receive an enlarged pixmap that is scaled to fit. Parsed drawings are not
 * kept, so each paint parses its document again.
 */
#include "ui/framework/AppIcons.h"
#include "ui/framework/AppScale.h"

#include <QAbstractButton>
#include <QIconEngine>
#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>

#include <array>

namespace vendaro {

namespace {

// The drawings take their coordinates from this 32 by 32 view box and their colours from these
// five classes, so a class name used in a body must be defined here. Black is in fact the grey
// #727272. Changing a fill here recolours the whole set at once.
const char* const Head =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><svg version=\"1.1\" xmlns=\"http://www.w3.org/2000/svg\" "
    "viewBox=\"0 0 32 32\"><style type=\"text/css\">.Black{fill:#727272;}.Blue{fill:#1177D7;}"
    ".Red{fill:#D11C1C;}.Green{fill:#039C23;}.Yellow{fill:#FFB115;}</style>";
// Closes the svg element that Head leaves open; the bodies go between the two.
const char* const Tail = "</svg>";

// Shapes that repeat in several drawings.
#define CIRCLE "M16,2C8.3,2,2,8.3,2,16s6.3,14,14,14s14-6.3,14-14S23.7,2,16,2z"
// One closed outline around a line two units thick, from x 3 to 25 and y 7 to 29, with a gap at
// the upper right where the arrows of the dock and undock drawings go. It has no inner subpath, so
// plain P is enough for it.
#define FRAME "M3,7h14v2H5v18h18V15h2v14H3V7z"
// The second rectangle, 18 by 22, is the hole in the first, 22 by 26, which leaves a border two
// units wide. It is meant to be used with PE, whose even-odd rule cuts out the overlap.
#define CARD "M5,3h22v26H5V3z M7,5v22h18V5H7z"
// Three bars two units high, starting at y 9, 14 and 19; the last is 9 units wide instead of 14.
// They lie inside the hole of CARD, which runs from x 7 to 25 and from y 5 to 27.
#define CARD_LINES "M9,9h14v2H9V9z M9,14h14v2H9V14z M9,19h9v2H9V19z"
// Works by joining adjacent string literals, so both arguments must be literals or macros that
// expand to them. Several P and PE calls in a row, without a comma, form one body, and later
// shapes are painted over earlier ones. A comma between them would start the next table entry and
// shift the icons after it away from their enum values.
#define P(cls, d) "<path class=\"" cls "\" d=\"" d "\"/>"
// The even-odd rule sits on a group: the SVG renderer drops the class colour
// of a path that carries presentation attributes of its own.
#define PE(cls, d) "<g fill-rule=\"evenodd\"><path class=\"" cls "\" d=\"" d "\"/></g>"

// The drawings, in the order of TAppIcon.
const std::array<const char*, AppIconCount> Bodies = {
    // aiDatabase
    PE("Blue", "M16,3C9.4,3,4,5,4,7.5v17C4,27,9.4,29,16,29s12-2,12-4.5v-17C28,5,22.6,3,16,3z "
               "M16,10c-5.5,0-10-1.1-10-2.5S10.5,5,16,5s10,1.1,10,2.5S21.5,10,16,10z"),
    // aiAdd
    P("Green", "M28,14H18V4h-4v10H4v4h10v10h4V18h10V14z"),
    // aiDelete
    P("Red", "M25.9,8.9l-2.8-2.8L16,13.2L8.9,6.1L6.1,8.9l7.1,7.1l-7.1,7.1l2.8,2.8l7.1-7.1l7.1,7.1l2.8-2.8L18.8,16L25.9,8.9z"),
    // aiDefault
    P("Yellow", "M16,2l4.3,8.8L30,12.2l-7,6.8l1.7,9.6L16,24.1l-8.7,4.5L9,19l-7-6.8l9.7-1.4L16,2z"),
    // aiTestConnection
    P("Blue", "M18,2L6,18h8l-2,12l12-16h-8L18,2z"),
    // aiSave
    PE("Blue", "M26,4H6C4.9,4,4,4.9,4,6v20c0,1.1,0.9,2,2,2h20c1.1,0,2-0.9,2-2V6C28,4.9,27.1,4,26,4z M22,12H10V6h12V12z "
               "M24,26H8v-8h16V26z")
    P("Black", "M10,20h12v2H10V20z M10,23h12v2H10V23z M18,7h2v4h-2V7z"),
    // aiCancel
    PE("Red", CIRCLE " M6,16c0-2.2,0.7-4.2,1.9-5.8l13.9,13.9C20.2,25.3,18.2,26,16,26C10.5,26,6,21.5,6,16z "
                     "M24.1,21.8L10.2,7.9C11.8,6.7,13.8,6,16,6c5.5,0,10,4.5,10,10C26,18.2,25.3,20.2,24.1,21.8z"),
    // aiFolder
    P("Yellow", "M28,10H15l-3-4H4C2.9,6,2,6.9,2,8v16c0,1.1,0.9,2,2,2h24c1.1,0,2-0.9,2-2V12C30,10.9,29.1,10,28,10z"),
    // aiSearch
    PE("Black", "M29.4,26.6l-7.1-7.1C23.4,17.9,24,16,24,14c0-5.5-4.5-10-10-10S4,8.5,4,14s4.5,10,10,10c2,0,3.9-0.6,5.5-1.7"
                "l7.1,7.1L29.4,26.6z M7,14c0-3.9,3.1-7,7-7s7,3.1,7,7s-3.1,7-7,7S7,17.9,7,14z"),
    // aiVerify
    PE("Green", CIRCLE " M14,22.8l-6.4-6.4l2.1-2.1l4.3,4.3l8.3-8.3l2.1,2.1L14,22.8z"),
    // aiDownload
    P("Blue", "M17,4h-2v14.2l-5.3-5.3l-1.4,1.4L16,22l7.7-7.7l-1.4-1.4L17,18.2V4z")
    P("Black", "M4,20h2v6h20v-6h2v8H4V20z"),
    // aiContractor
    PE("Blue", "M6,4v24h8v-6h4v6h8V4H6z M12,18H9v-3h3V18z M12,12H9V9h3V12z M17.5,18h-3v-3h3V18z M17.5,12h-3V9h3V12z "
               "M23,18h-3v-3h3V18z M23,12h-3V9h3V12z"),
    // aiServer
    P("Blue", "M4,4h24v10H4V4z M4,18h24v10H4V18z") P("Green", "M22,8h3v2h-3V8z M22,22h3v2h-3V22z"),
    // aiUser
    P("Blue", "M16,16c3.3,0,6-2.7,6-6s-2.7-6-6-6s-6,2.7-6,6S12.7,16,16,16z M16,18c-6,0-11,3-11,7v3h22v-3C27,21,22,18,16,18z"),
    // aiUsers
    P("Black", "M22,14c2.2,0,4-1.8,4-4s-1.8-4-4-4s-4,1.8-4,4S19.8,14,22,14z M22,16c-1.2,0-2.3,0.2-3.3,0.5C21.1,18,23,20.3,"
               "23,23v3h7v-4C30,18.7,26.4,16,22,16z")
    P("Blue", "M12,16c2.8,0,5-2.2,5-5s-2.2-5-5-5s-5,2.2-5,5S9.2,16,12,16z M12,18c-5,0-9,2.7-9,6v4h18v-4C21,20.7,17,18,12,18z"),
    // aiPassword
    P("Yellow", "M20,4c-4.4,0-8,3.6-8,8c0,1,0.2,1.9,0.5,2.8L2,25.3V30h6v-3h3v-3h3l3.2-3.2C18.1,21.6,19,22,20,22"
                "c4.4,0,8-3.6,8-8S24.4,4,20,4z")
    P("Black", "M22,8c1.1,0,2,0.9,2,2s-0.9,2-2,2s-2-0.9-2-2S20.9,8,22,8z"),
    // aiLogin
    P("Yellow", "M14,8l-1.4,1.4l5.6,5.6H2v2h16.2l-5.6,5.6L14,24l8-8L14,8z M18,2v4h8v20h-8v4h12V2H18z"),
    // aiLogout
    P("Black", "M4,2h12v4H8v20h8v4H4V2z") P("Blue", "M22,8l-1.4,1.4l5.6,5.6H10v2h16.2l-5.6,5.6L22,24l8-8L22,8z"),
    // aiInfo
    PE("Blue", CIRCLE " M18,24h-4V13h4V24z M16,11c-1.1,0-2-0.9-2-2s0.9-2,2-2s2,0.9,2,2S17.1,11,16,11z"),
    // aiExit
    P("Red", "M4,2h14v6h-3V5H7v22h8v-3h3v6H4V2z M22,9l-2.1,2.1l3.4,3.4H11v3h12.3l-3.4,3.4L22,23l7-7L22,9z"),
    // aiOk
    P("Green", "M12,26L2.6,16.6l2.8-2.8l6.6,6.6L26.6,5.8l2.8,2.8L12,26z"),
    // aiNo
    PE("Red", CIRCLE " M22.4,20.2l-2.1,2.1L16,18.1l-4.2,4.2l-2.1-2.1l4.2-4.2l-4.2-4.2l2.1-2.1l4.2,4.2l4.2-4.2l2.1,2.1"
                     "L18.1,16L22.4,20.2z"),
    // aiQuestion
    PE("Blue", CIRCLE " M17.5,25h-3v-3h3V25z M19.6,15.3c-1.3,1-2.1,1.6-2.1,3.7h-3c0-3.1,1.4-4.3,2.7-5.3c1-0.8,1.8-1.3,"
                      "1.8-2.7c0-1.4-1.1-2.5-2.5-2.5c-1.4,0-2.5,1.1-2.5,2.5h-3c0-3,2.5-5.5,5.5-5.5s5.5,2.5,5.5,5.5"
                      "C22,13.4,20.8,14.4,19.6,15.3z"),
    // aiWarning
    P("Yellow", "M16,2L1,29h30L16,2z") P("Black", "M14,11h4v9h-4V11z M14,22h4v4h-4V22z"),
    // aiError
    PE("Red", CIRCLE " M18,25h-4v-4h4V25z M18,19h-4V7h4V19z"),
    // aiSuccess
    PE("Green", CIRCLE " M13.5,23.2l-7-7l2.5-2.5l4.5,4.5l9.5-9.5l2.5,2.5L13.5,23.2z"),
    // aiExchangeRate
    P("Blue", "M4,9h18.2l-4.6-4.6L19,3l7,7l-7,7l-1.4-1.4l4.6-4.6H4V9z")
    P("Green", "M28,21H9.8l4.6-4.6L13,15l-7,7l7,7l1.4-1.4L9.8,23H28V21z"),
    // aiSettings
    PE("Black", "M28,18v-4l-3.3-0.6c-0.2-0.8-0.5-1.5-0.9-2.2l1.9-2.8l-2.8-2.8l-2.8,1.9c-0.7-0.4-1.4-0.7-2.2-0.9L18,4h-4"
                "l-0.6,3.3c-0.8,0.2-1.5,0.5-2.2,0.9L8.4,6.3L5.6,9.1l1.9,2.8c-0.4,0.7-0.7,1.4-0.9,2.2L4,14v4l3.3,0.6"
                "c0.2,0.8,0.5,1.5,0.9,2.2l-1.9,2.8l2.8,2.8l2.8-1.9c0.7,0.4,1.4,0.7,2.2,0.9L14,28h4l0.6-3.3"
                "c0.8-0.2,1.5-0.5,2.2-0.9l2.8,1.9l2.8-2.8l-1.9-2.8c0.4-0.7,0.7-1.4,0.9-2.2L28,18z "
                "M16,21c-2.8,0-5-2.2-5-5s2.2-5,5-5s5,2.2,5,5S18.8,21,16,21z")
    P("Blue", "M16,13c1.7,0,3,1.3,3,3s-1.3,3-3,3s-3-1.3-3-3S14.3,13,16,13z"),
    // aiEdit
    P("Blue", "M6,20L20,6l6,6L12,26H6V20z") P("Black", "M22,4l2-2l6,6l-2,2L22,4z M4,28h24v2H4V28z"),
    // aiOkAll
    P("Green", "M9,24L2,17l2.1-2.1L9,19.8L20.9,7.9L23,10L9,24z M16,24l-2.1-2.1l1.4-1.4l0.7,0.7L27.9,9.3L30,11.4L16,24z"),
    // aiVehicle
    PE("Blue", "M26,12l-3-6H9l-3,6H4v10h2v3h4v-3h12v3h4v-3h2V12H26z M10,8h12l2,4H8L10,8z")
    P("Yellow", "M6,15h4v3H6V15z M22,15h4v3h-4V15z"),
    // aiPrint
    PE("Black", "M26,10H6c-1.7,0-3,1.3-3,3v9h5v6h16v-6h5v-9C29,11.3,27.7,10,26,10z M22,26H10v-7h12V26z")
    P("Blue", "M8,3h16v6H8V3z M12,21h8v1.5h-8V21z M12,23.5h8V25h-8V23.5z") P("Green", "M24,13h2v2h-2V13z"),
    // aiUndock
    P("Black", FRAME) P("Blue", "M19,3h10v10l-3.5-3.5L17,18l-3-3l8.5-8.5L19,3z"),
    // aiDock
    P("Black", FRAME) P("Blue", "M29,6l-3-3l-8.5,8.5L14,8v10h10l-3.5-3.5L29,6z"),
    // aiRefresh
    P("Blue", "M16,6c-3,0-5.7,1.3-7.5,3.5L6,7v8h8l-3.3-3.3C12,10,13.9,9,16,9c3.9,0,7,3.1,7,7s-3.1,7-7,7"
              "c-3.1,0-5.7-2-6.6-4.7l-2.9,0.9C7.8,23.2,11.6,26,16,26c5.5,0,10-4.5,10-10S21.5,6,16,6z"),
    // aiPrior
    P("Blue", "M20,4l3,3l-9,9l9,9l-3,3L8,16L20,4z"),
    // aiNext
    P("Blue", "M12,4l-3,3l9,9l-9,9l3,3l12-12L12,4z"),
    // aiProject
    PE("Black", "M24,4h-4c0-1.1-0.9-2-2-2h-4c-1.1,0-2,0.9-2,2H8C6.9,4,6,4.9,6,6v22c0,1.1,0.9,2,2,2h16c1.1,0,2-0.9,2-2V6"
                "C26,4.9,25.1,4,24,4z M24,28H8V6h4v2h8V6h4V28z")
    P("Blue", "M10,12h12v2H10V12z M10,17h8v2h-8V17z") P("Yellow", "M10,22h10v2H10V22z"),
    // aiBoard
    PE("Black", "M2,4h28v24H2V4z M4,6v20h7V6H4z M13,6v20h6V6H13z M21,6v20h7V6H21z")
    P("Blue", "M5,8h5v4H5V8z M14,8h4v4h-4V8z M14,14h4v4h-4V14z") P("Green", "M22,8h5v4h-5V8z M5,14h5v4H5V14z"),
    // aiMail
    P("Yellow", "M2,6h28v20H2V6z") P("Blue", "M2,6h28v3l-14,10L2,9V6z"),
    // aiBilling
    PE("Black", "M6,2h16l6,6v22H6V2z M8,4v24h18V9h-5V4H8z")
    P("Blue", "M10,12h12v2H10V12z M10,16h12v2H10V16z") P("Yellow", "M16,21h8v4h-8V21z"),
    // aiProduct
    P("Yellow", "M16,2L3,8v16l13,6l13-6V8L16,2z") P("Black", "M16,2L3,8l13,6l13-6L16,2z M15,14h2v16h-2V14z"),
    // aiWarehouse
    P("Blue", "M16,2L2,10v20h4V14h20v16h4V10L16,2z")
    P("Yellow", "M8,21h7v8H8V21z M17,21h7v8h-7V21z M12,16h8v4h-8V16z"),
    // aiAssembly
    P("Black", "M2,24h28v4H2V24z") P("Blue", "M5,12h10v11H5V12z") P("Yellow", "M17,7h10v16H17V7z"),
    // aiWaste
    P("Green", "M8,10h16l-2,20H10L8,10z") P("Black", "M6,6h20v3H6V6z M13,3h6v2h-6V3z"),
    // aiMinus
    P("Red", "M28,14H4v4h24V14z"),
    // aiCopy
    P("Black", "M20,2H6C4.9,2,4,2.9,4,4v18h3V5h13V2z")
    P("Blue", "M26,8H12c-1.1,0-2,0.9-2,2v18c0,1.1,0.9,2,2,2h14c1.1,0,2-0.9,2-2V10C28,8.9,27.1,8,26,8z"),
    // aiPercent
    P("Black", "M24,4h4L8,28H4L24,4z")
    P("Blue", "M9,4c2.8,0,5,2.2,5,5s-2.2,5-5,5s-5-2.2-5-5S6.2,4,9,4z M23,18c2.8,0,5,2.2,5,5s-2.2,5-5,5s-5-2.2-5-5S20.2,18,23,18z"),
    // aiCashDesk
    P("Black", "M2,20h28v8H2V20z") P("Blue", "M6,10h20v9H6V10z") P("Yellow", "M8,3h10v6H8V3z"),
    // aiPin
    P("Black", "M20,2l-2,2l1.5,1.5L13,12l-5-1l-2,2l5.5,5.5L4,26v2h2l7.5-7.5L19,26l2-2l-1-5l6.5-6.5L28,14l2-2L20,2z"),
    // aiPinned
    P("Black", "M11,2v2h2v8l-4,3v3h6v10l1,2l1-2V18h6v-3l-4-3V4h2V2H11z")
    P("Green", "M24,20c2.2,0,4,1.8,4,4s-1.8,4-4,4s-4-1.8-4-4S21.8,20,24,20z"),
    // aiBarcode
    P("Black", "M3,6h2v20H3V6z M7,6h1v20H7V6z M10,6h3v20h-3V6z M15,6h1v20h-1V6z M18,6h2v20h-2V6z M22,6h1v20h-1V6z "
               "M25,6h1v20h-1V6z M27,6h2v20h-2V6z")
    P("Red", "M1,15h30v2H1V15z"),
    // aiTerminal
    P("Black", "M9,2h14c1.1,0,2,0.9,2,2v24c0,1.1-0.9,2-2,2H9c-1.1,0-2-0.9-2-2V4C7,2.9,7.9,2,9,2z")
    P("Blue", "M10,5h12v9H10V5z")
    P("Yellow", "M10,17h3v2h-3V17z M14.5,17h3v2h-3V17z M19,17h3v2h-3V17z M10,21h3v2h-3V21z M14.5,21h3v2h-3V21z "
                "M19,21h3v2h-3V21z"),
    // aiCalendar
    PE("Black", "M4,6h24v22H4V6z M6,12v14h20V12H6z") P("Red", "M4,6h24v6H4V6z")
    P("Blue", "M8,14h4v4H8V14z M14,14h4v4h-4V14z M20,14h4v4h-4V14z M8,20h4v4H8V20z M14,20h4v4h-4V20z")
    P("Black", "M9,3h2v5H9V3z M21,3h2v5h-2V3z"),
    // aiFamily
    P("Blue", "M11,10c2.2,0,4-1.8,4-4s-1.8-4-4-4S7,3.8,7,6S8.8,10,11,10z M11,12c-4,0-7,2-7,5v11h14V17C18,14,15,12,11,12z")
    P("Green", "M23,16c1.7,0,3-1.3,3-3s-1.3-3-3-3s-3,1.3-3,3S21.3,16,23,16z M23,18c-2.8,0-5,1.5-5,3.5V28h10v-6.5"
               "C28,19.5,25.8,18,23,18z"),
    // aiSchool
    P("Blue", "M7,15v6c0,2.2,4,4,9,4s9-1.8,9-4v-6l-9,4.2L7,15z") P("Black", "M16,4L1,11l15,7l15-7L16,4z")
    P("Yellow", "M27,12h2v9h-2V12z"),
    // aiMedical
    P("Red", "M12,3h8v9h9v8h-9v9h-8v-9H3v-8h9V3z"),
    // aiPiggyBank
    P("Blue", "M26,14c-0.6-4.5-5.1-8-10.5-8C9.7,6,5,10,5,15c0,2.8,1.5,5.3,3.8,7L8,28h4l1-3c0.8,0.2,1.7,0.3,2.5,0.3"
              "s1.7-0.1,2.5-0.3l1,3h4l-0.8-5.2c1.3-0.9,2.3-2.1,2.9-3.5H29v-5H26z")
    P("Yellow", "M13,1h6v4h-6V1z") P("Black", "M21,12h2v2h-2V12z"),
    // aiPriceTag
    P("Yellow", "M4,4h12l14,14L18,30L4,16V4z") P("Black", "M9,7c1.1,0,2,0.9,2,2s-0.9,2-2,2s-2-0.9-2-2S7.9,7,9,7z"),
    // aiBatch
    P("Blue", "M3,16h12v12H3V16z") P("Yellow", "M17,16h12v12H17V16z") P("Black", "M10,3h12v12H10V3z"),
    // aiWasteMunicipal
    P("Blue", "M8,9h16l-1.5,17h-13L8,9z") P("Black", "M6,5h20v3H6V5z M10,26h3v3h-3V26z M19,26h3v3h-3V26z")
    P("Yellow", "M9,15h14v3H9V15z"),
    // aiRecordCard
    PE("Black", CARD) P("Green", CARD_LINES),
    // aiRecordCardMunicipal
    PE("Black", CARD) P("Blue", CARD_LINES),
};

#undef CIRCLE
#undef FRAME
#undef CARD
#undef CARD_LINES
#undef P
#undef PE

// Stretches the 32 by 32 view box over rect: in a 16 by 16 rect one drawing unit is half a pixel.
// The proportions follow rect, so a rect that is not square distorts the icon.
void Paint(TAppIcon icon, QPainter& painter, const QRectF& rect)
{
    QSvgRenderer renderer(AppIconSvg(icon).toUtf8());
    renderer.render(&painter, rect);
}

// Draws the SVG at whatever size and pixel density a button or tab asks for.
class TAppIconEngine : public QIconEngine {
public:
    explicit TAppIconEngine(TAppIcon icon) : FIcon(icon) {}
    // Only the disabled mode changes the picture; the other modes and the on/off state draw the
    // same icon.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        // Multiplying respects an opacity the painter already has: at 0.5, a disabled icon is
        // drawn at 0.2.
        if (mode == QIcon::Disabled)
            painter->setOpacity(painter->opacity() * 0.4);
        Paint(FIcon, *painter, rect);
    }
    // Serves requests for a bitmap by running paint on a pixmap of exactly the requested size, so
    // disabled icons are faded here in the same way.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pixmap(size);
        // A new QPixmap has undefined contents and the drawing leaves parts of the square
        // untouched, so it has to be cleared first.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }
    // QIcon calls this when it needs an engine of its own, and the caller owns the result. The
    // enum value is the whole state to carry over.
    QIconEngine* clone() const override { return new TAppIconEngine(FIcon); }

private:
    TAppIcon FIcon;
};

} // namespace

QString AppIconSvg(TAppIcon icon)
{
    // Compared as an int, so a negative value is caught as well as one that is too large.
    const int index = int(icon);
    // A value outside the table gives an empty body: the document stays well formed and draws
    // nothing. With 63 icons, index 62 is the last one with a drawing and 63 already gives a blank
    // picture.
    const char* body = index >= 0 && index < AppIconCount ? Bodies[index] : "";
    return QString::fromUtf8(Head) + QString::fromUtf8(body) + QString::fromUtf8(Tail);
}

// QIcon takes ownership of the engine, so nothing has to be freed here. No SVG is parsed until the
// icon is painted.
QIcon AppIconIcon(TAppIcon icon) { return QIcon(new TAppIconEngine(icon)); }

QImage AppIconImage(TAppIcon icon, int size)
{
    // Size counts real pixels; neither the window scale nor a device pixel ratio is applied, so a
    // caller that needs a sharper picture has to ask for a larger one.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // QImage does not initialise its pixels, so without this the uncovered areas would show
    // leftover memory.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    Paint(icon, painter, QRectF(0, 0, size, size));
    return image;
}

// The drawing is done in a QImage, and only the finished picture becomes a QPixmap, which needs a
// running QGuiApplication.
QPixmap AppIconPixmap(TAppIcon icon, int size) { return QPixmap::fromImage(AppIconImage(icon, size)); }

void AssignAppIcon(QAbstractButton* button, TAppIcon icon, int size)
{
    if (!button)
        return;
    // The icon carries the drawing rather than a fixed bitmap, so a later change of the button's
    // icon size leads to a fresh, sharp rendering.
    button->setIcon(AppIconIcon(icon));
    SetDesignIconSize(button, size);
}

void AssignAppIcon(QLabel* label, TAppIcon icon, int size)
{
    if (!label)
        return;
    // A label's pixmap does not redraw itself, so it is made four times as large: size 24 gives 96
    // by 96 pixels, which is enough up to a scale of 400 % before it would have to be enlarged.
    label->setPixmap(AppIconPixmap(icon, 4 * size));
    // Fits the large pixmap to the label; otherwise a label of 24 pixels would show only part of
    // the 96 pixel picture.
    label->setScaledContents(true);
    // Width and height must stay equal, because scaled contents ignore the pixmap's proportions.
    SetDesignFixedSize(label, size, size);
}

} // namespace vendaro
