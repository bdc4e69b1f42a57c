#pragma once

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

namespace hv::connection {

// A text box added to a form under its caption, the caption its buddy and its accessible name.
inline QLineEdit* labelledBox(QFormLayout* form, QWidget* parent, const char* name,
                              const char* caption) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setAccessibleName(QLatin1String(caption));
    auto* label = new QLabel(QLatin1String(caption), parent);
    label->setBuddy(e);
    form->addRow(label, e);
    return e;
}

} // namespace hv::connection
