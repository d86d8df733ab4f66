#pragma once
// A row of controls that wraps onto further lines when the window is too
// narrow for all of them (button rows of list windows at 150 %).
#include <QLayout>
#include <QList>

namespace vendaro {

class TWrapLayout : public QLayout {
public:
    // A widget with this property set true fills the rest of its line.
    static constexpr const char* FillProperty = "wrapFill";

    explicit TWrapLayout(QWidget* parent, int spacing = 6);
    ~TWrapLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(FItems.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Places the items in the rectangle (or only measures); the height used.
    int Arrange(const QRect& rect, bool measureOnly) const;

    QList<QLayoutItem*> FItems;
};

} // namespace vendaro
