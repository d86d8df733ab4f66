#pragma once
// A period with open ends for the lists that show rows of a period
// (invoices, purchases, cash documents, payrolls...), the periods users pick
// most often, and the bar of controls with which they pick one: a preset, or
// two dates typed by hand, optionally with the kind of date the period
// applies to (the issue date or the sale date, for example).
#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QComboBox;
class QWidget;

namespace vendaro {

class TAppDateEdit;
class TAppGroup;

enum TAppDateRangePreset {
    drpAll,
    drpThisMonth,
    drpLastMonth,
    drpThisQuarter,
    drpLastQuarter,
    drpThisYear,
    drpLastYear,
    drpCustom,
};

// "Wszystkie daty", "Bieżący miesiąc", ... "Inny zakres".
QString DateRangePresetText(TAppDateRangePreset preset);
QStringList DateRangePresetTexts();

// Whole days; a null date is an open end (both null: all dates).
struct TAppDateRange {
    QDate DateFrom;
    QDate DateTo;

    static TAppDateRange All() { return {}; }
    static TAppDateRange Make(const QDate& from, const QDate& to) { return {from, to}; }
    static TAppDateRange Make(const QDateTime& from, const QDateTime& to) { return {from.date(), to.date()}; }
    // The period of the preset for the day; all dates for drpAll and drpCustom.
    static TAppDateRange ForPreset(TAppDateRangePreset preset, const QDate& day);

    bool IsAll() const { return !DateFrom.isValid() && !DateTo.isValid(); }
    // All dates contain every date, the null date too; other periods never
    // contain the null date.
    bool Contains(const QDate& date) const;
    bool Contains(const QDateTime& stamp) const;
    // "wszystkie daty", "od 01.03.2025", "do 31.03.2025", "01.03.2025 - 31.03.2025".
    QString Text() const;
    bool operator==(const TAppDateRange&) const = default;
};

class TAppDateRangeFilter : public QObject {
    Q_OBJECT
public:
    // A null day means today. Raises EArgumentNilError without a layout group.
    TAppDateRangeFilter(QWidget* owner, TAppGroup* group, const QString& presetCaption, TAppDateRangePreset preset,
                        const QStringList& dateKinds = {}, const QDate& today = QDate());

    TAppDateRange Range() const;
    void SetRange(const TAppDateRange& range);
    TAppDateRangePreset Preset() const;
    void SetPreset(TAppDateRangePreset preset);
    // 0 without a kind combo.
    int DateKind() const;
    void SetDateKind(int kind);
    // The day the presets are computed from; writing it does not recompute.
    QDate Today() const { return FToday; }
    void SetToday(const QDate& day);
    // A null date clears the edit; the preset becomes "Inny zakres".
    void SetDateFrom(const QDate& date);
    void SetDateTo(const QDate& date);

    QComboBox* KindCombo() const { return FKind; }
    QComboBox* PresetCombo() const { return FPreset; }
    TAppDateEdit* FromEdit() const { return FFrom; }
    TAppDateEdit* ToEdit() const { return FTo; }

    // A row of its own for the bar: a borderless horizontal group in the
    // given group, at the position (negative: at the end).
    static TAppGroup* AddPanel(TAppGroup* group, int position = -1);

signals:
    // After every change made by the user or through the setters.
    void Changed(vendaro::TAppDateRangeFilter* sender);

private:
    void Notify();
    void DateEdited(bool fromChanged);
    void PutDates(const TAppDateRange& range);

    QPointer<QComboBox> FKind;
    QPointer<QComboBox> FPreset;
    QPointer<TAppDateEdit> FFrom;
    QPointer<TAppDateEdit> FTo;
    QDate FToday;
    int FUpdating = 0;
};

} // namespace vendaro
