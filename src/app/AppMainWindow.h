#pragma once
// The main window of the program as the start creates it. Until the real main
// window (the ribbon shell) is part of the program, CreateAppMainWindow
// builds a plain window titled with the program's name whose status line
// names the chosen company, the logged-in user and the database; the main
// window replaces this function.
#include <QMainWindow>
#include <memory>

class QLabel;

namespace vendaro {

struct TAppSession;

class TfrmMainPlaceholder : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmMainPlaceholder(TAppSession& session);
    ~TfrmMainPlaceholder() override;

    QString StatusText() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    TAppSession& FSession;
    QLabel* FStatus = nullptr;
};

// Creates the main window on the started session (which it borrows).
std::unique_ptr<QWidget> CreateAppMainWindow(TAppSession& session);

} // namespace vendaro
