/*
 * Translates English source texts into Polish through one hash built from two static arrays.
 * InstallAppTexts puts a TAppTranslator on the application, and Qt's translation requests then
 * reach translate(); AppPolishText asks the same hash directly and works without that
 * installation. The two differ when a text is missing: AppPolishText hands the English back, while
 * translate() returns a null string so that Qt asks the next translator. The hash is filled at the
 * first lookup and stays unchanged afterwards, so new texts belong in the arrays.
 */
#include "ui/framework/AppTexts.h"

#include <QCoreApplication>
#include <QHash>
#include <QLibraryInfo>

namespace vendaro {

namespace {

// Built-in texts of ribbons, toolbars and their customisation, in Polish.
const TAppTextReplacement RibbonTexts[] = {
    {"Customize Quick Access Toolbar", "Dostosuj pasek szybkiego dostępu"},
    {"&Customize Quick Access Toolbar...", "&Dostosuj pasek szybkiego dostępu..."},
    {"&Show Quick Access Toolbar Below the Ribbon", "&Pokaż pasek szybkiego dostępu pod wstążką"},
    {"&Show Quick Access Toolbar Above the Ribbon", "&Pokaż pasek szybkiego dostępu nad wstążką"},
    {"Customize the &Ribbon...", "Dostosuj &wstążkę..."},
    {"Mi&nimize the Ribbon", "&Minimalizuj wstążkę"},
    {"&Add to Quick Access Toolbar", "&Dodaj do paska szybkiego dostępu"},
    {"&Add %s to Quick Access Toolbar", "&Dodaj %s do paska szybkiego dostępu"},
    {"&Remove from Quick Access Toolbar", "&Usuń z paska szybkiego dostępu"},
    {"&More Commands...", "&Więcej poleceń..."},
    {"&Customize...", "&Dostosuj..."},
    {"&Add or Remove Buttons", "&Dodaj lub usuń przyciski"},
    {"More Buttons", "Więcej przycisków"},
    {"&Reset Toolbar", "&Przywróć pasek narzędzi"},
    {"Expand (Ctrl-Down)", "Rozwiń (Ctrl+Strzałka w dół)"},
    {"Quick Access Toolbar", "Pasek szybkiego dostępu"},
    {"Search", "Szukaj"},
    {"Ribbon Layout", "Układ wstążki"},
    {"Classic", "Klasyczny"},
    {"Simplified", "Uproszczony"},
    {"Show Ribbon", "Pokaż wstążkę"},
    {"Auto-hide Ribbon", "Automatycznie ukrywaj wstążkę"},
    {"Hide the Ribbon. Click at the top of the application to show it.", "Ukrywa wstążkę. Kliknij u góry okna programu, aby ją pokazać."},
    {"Show Tabs Only", "Pokaż tylko karty"},
    {"Show Ribbon tabs only. Click a tab to show the commands.", "Pokazuje tylko karty wstążki. Kliknij kartę, aby pokazać polecenia."},
    {"Show Tabs and Commands", "Pokaż karty i polecenia"},
    {"Show Ribbon tabs and commands all the time.", "Karty i polecenia wstążki widoczne przez cały czas."},
    {"Quick Access Toolbar Visibility", "Pasek szybkiego dostępu widoczny"},
    {"Show Tabs", "Pokaż karty"},
    {"Collapse the Ribbon", "Zwiń wstążkę"},
    {"Pin the Ribbon", "Przypnij wstążkę"},
    {"Expand the Ribbon", "Rozwiń wstążkę"},
    {"Close", "Zamknij"},
    {"Ribbon Display Options", "Opcje wyświetlania wstążki"},
    {"Help", "Pomoc"},
    {"Maximize", "Maksymalizuj"},
    {"Minimize", "Minimalizuj"},
    {"Restore Down", "Przywróć w dół"},
    {"Restore Up", "Przywróć w górę"},
    {"Minimize Window", "Minimalizuj okno"},
    {"Restore Window", "Przywróć okno"},
    {"Close Window", "Zamknij okno"},
    {"&Reset", "&Przywróć"},
    {"&Delete", "&Usuń"},
    {"&Name:", "&Nazwa:"},
    {"&Caption:", "&Podpis:"},
    {"Button Paint &Style", "&Styl przycisku"},
    {"Defa&ult style", "Styl &domyślny"},
    {"&Text Only (Always)", "Tylko &tekst (zawsze)"},
    {"Text &Only (in Menus)", "Tylko tekst (w &menu)"},
    {"Image &and Text", "&Obraz i tekst"},
    {"Begin a &Group", "Rozpocznij &grupę"},
    {"&Visible", "&Widoczny"},
    {"&Most recently used", "&Ostatnio używane"},
    {"OK", "OK"},
    {"Cancel", "Anuluj"},
    {"Customize", "Dostosuj"},
    {"Add...", "Dodaj..."},
    {"Rename...", "Zmień nazwę..."},
    {"Delete", "Usuń"},
    {"Clear", "Wyczyść"},
    {"Visible", "Widoczny"},
    {"Move Up", "Przenieś w górę"},
    {"Move Down", "Przenieś w dół"},
    {"Are you sure you want to reset the changes made to the '%s' toolbar?", "Czy na pewno przywrócić pasek narzędzi „%s” do stanu początkowego (zmiany zostaną utracone)?"},
    {"Commands need to be added to custom groups. To create a group, pick a tab in the list, then click New Group.", "Polecenia można dodawać tylko do grup własnych. Aby utworzyć grupę, wybierz kartę na liście i kliknij „Nowa grupa”."},
    {"All Commands", "Wszystkie polecenia"},
    {"All Tabs", "Wszystkie karty"},
    {"<Separator>", "<Separator>"},
    {"Commands Not in the Ribbon", "Polecenia spoza wstążki"},
    {" (Custom)", " (własna)"},
    {"Custom Groups", "Grupy własne"},
    {"Custom Tabs and Groups", "Karty i grupy własne"},
    {"Display name", "Wyświetlana nazwa"},
    {"Main Tabs", "Karty główne"},
    {"New Context", "Nowy kontekst"},
    {"New Group", "Nowa grupa"},
    {"New Tab", "Nowa karta"},
    {"Rename", "Zmień nazwę"},
    {" Tab", " (karta)"},
    {"Tool Tabs", "Karty narzędzi"},
    {"&Add", "&Dodaj"},
    {"Add New &Context", "Dodaj nowy &kontekst"},
    {"Add New &Group", "Dodaj nową &grupę"},
    {"Add New &Tab", "Dodaj nową &kartę"},
    {"&Cancel", "&Anuluj"},
    {"C&hoose commands from:", "&Wybierz polecenia z:"},
    {"Move &Down", "Przenieś w &dół"},
    {"Move &Up", "Przenieś w &górę"},
    {"&OK", "&OK"},
    {"Customize &Quick Access Toolbar:", "Dostosuj &pasek szybkiego dostępu:"},
    {"Show Quick Access Toolbar below the Ribbon", "Pokaż pasek szybkiego dostępu pod wstążką"},
    {"Quick Access Toolbar Customization", "Dostosowanie paska szybkiego dostępu"},
    {"&Remove", "&Usuń"},
    {"Rena&me...", "Zmień &nazwę..."},
    {"R&eset", "&Przywróć"},
    {"Reset a&ll customizations", "Przywróć &wszystkie zmiany"},
    {"Reset only &selected tab", "Przywróć tylko &wybraną kartę"},
    {"Reset Ta&b", "Przywróć &kartę"},
    {"Ribbon Customization", "Dostosowanie wstążki"},
    {"Customize the Ri&bbon:", "Dostosuj &wstążkę:"},
    {"&Show Tab", "&Pokaż kartę"},
};

// Built-in texts of editors, grids and tabs, in Polish.
const TAppTextReplacement PlatformTexts[] = {
    {"Clear", "Wyczyść"},
    {"Now", "Teraz"},
    {"Today", "Dziś"},
    {"Cancel", "Anuluj"},
    {"Invalid Date", "Niepoprawna data"},
    {"<No data to display>", "<Brak danych>"},
    {"Close tab", "Zamknij zakładkę"},
    {"Close active tab", "Zamknij aktywną zakładkę"},
    {"Previous tab", "Poprzednia zakładka"},
    {"Next tab", "Następna zakładka"},
    {"Open go dialog", "Lista zakładek"},
    {"New tab", "Nowa zakładka"},
};

// Filled once, at the first call; the language guarantees this for a local static even when
// several threads arrive together. Keys must match to the character, with ampersands, dots, spaces
// and case: "Customize", "&Customize..." and "Customize the &Ribbon..." are separate entries, and
// " Tab" needs its leading space.
const QHash<QString, QString>& Table()
{
    static const QHash<QString, QString> table = [] {
        // Both columns are read as UTF-8, which the Polish letters need; translate() decodes its
        // source text the same way, so the keys compare equal.
        QHash<QString, QString> map;
        for (const TAppTextReplacement& r : RibbonTexts)
            map.insert(QString::fromUtf8(r.English), QString::fromUtf8(r.Polish));
        // Inserted second, so for a key in both arrays this one's value stays. "Clear" and
        // "Cancel" are in both with the same Polish text; if one is changed in the ribbon array
        // alone, the change has no effect.
        for (const TAppTextReplacement& r : PlatformTexts)
            map.insert(QString::fromUtf8(r.English), QString::fromUtf8(r.Polish));
        return map;
    }();
    return table;
}

} // namespace

// The argument doubles as the fallback: "Close tab" gives "Zamknij zakładkę", while "Close window"
// comes back unchanged because the table has only "Close Window". Placeholders are not filled
// here, so a text with %s has to be looked up before its value is put in.
QString AppPolishText(const QString& english) { return Table().value(english, english); }

// Context, disambiguation and plural count are ignored, so an English text has one Polish text
// wherever it is asked for. A short entry such as "Close" or "Search" therefore also answers for
// the program's own windows and for Qt's dialogs if they request the same words.
QString TAppTranslator::translate(const char*, const char* sourceText, const char*, int) const
{
    // No source text is answered like an unknown one, with a null string.
    if (!sourceText)
        return {};
    // value() without a fallback gives a null QString for a missing key. Qt takes null as "not
    // found" and goes on to the next translator; an empty but non-null string would count as the
    // translation and blank the text.
    return Table().value(QString::fromUtf8(sourceText));
}

void InstallAppTexts()
{
    static bool installed = false;
    // Without an application object there is nothing to install on. The flag is still unset at
    // this return, so a later call, made once the application exists, does the work. After that
    // the flag keeps a second pair of translators from being added.
    if (installed || !QCoreApplication::instance())
        return;
    installed = true;
    // The toolkit's own texts first; the program's table is asked before them.
    auto* qtTexts = new QTranslator(QCoreApplication::instance());
    // If the file cannot be loaded, the unused translator is deleted and the set-up goes on. The
    // program's table still works then, and texts outside it stay in English.
    if (qtTexts->load(QStringLiteral("qtbase_pl"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qtTexts);
    else
        delete qtTexts;
    // Qt asks the translator installed last first, so swapping the two installations would let
    // Qt's wording win over the table. Installing does not pass ownership; the application object
    // is given as parent so that it deletes the translators.
    QCoreApplication::installTranslator(new TAppTranslator(QCoreApplication::instance()));
}

} // namespace vendaro
