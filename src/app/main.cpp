#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vendaro"));
    QApplication::setOrganizationName(QStringLiteral("Halvo Software"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Vendaro"));
    auto* label = new QLabel(QStringLiteral("Vendaro"), &window);
    label->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(label);
    window.resize(1024, 700);
    window.show();
    return app.exec();
}
