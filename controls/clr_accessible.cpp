#include "controls/clr_accessible.h"

#include "controls/clr_button.h"
#include "controls/clr_progress_ctrl.h"

#include <QAccessibleWidget>
#include <QMetaObject>
#include <QVariant>

#include <algorithm>
#include <mutex>

namespace heyu {

namespace {

constexpr char kRoleProperty[] = "heyu_accessible_role";

class ClrButtonAccessible : public QAccessibleWidget {
public:
    explicit ClrButtonAccessible(ClrButton* button) : QAccessibleWidget(button, QAccessible::Button) {}

    ClrButton* button() const { return static_cast<ClrButton*>(object()); }

    QAccessible::Role role() const override {
        return button()->isTextLabel() ? QAccessible::StaticText : QAccessible::Button;
    }

    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name)
            return QAccessibleWidget::text(t);
        // A label reads what it shows, nothing else; a button may have a name of its own where it
        // shows only a picture (the title strip's buttons).
        if (button()->isTextLabel())
            return button()->caption();
        if (!button()->accessibleName().isEmpty())
            return button()->accessibleName();
        return button()->caption().isEmpty() ? button()->text() : button()->caption();
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (button()->isTextLabel())
            s.readOnly = true;
        else if (button()->isDown())
            s.pressed = true;
        return s;
    }

    QList<std::pair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override {
        auto rels = QAccessibleWidget::relations(match);
        // As a label with a buddy tells it: the buddy is labelled by this one.
        if (QWidget* buddy = button()->buddy();
            buddy && button()->isTextLabel() && (match & QAccessible::Labelled))
            if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(buddy))
                rels.append({iface, QAccessible::Labelled});
        return rels;
    }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (!button()->isTextLabel() && button()->isEnabled())
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString& actionName) override {
        if (actionName == pressAction() && !button()->isTextLabel()) {
            // Queued: a click may open a modal box, which must not block the reader's request.
            QMetaObject::invokeMethod(button(), &QAbstractButton::click, Qt::QueuedConnection);
            return;
        }
        QAccessibleWidget::doAction(actionName);
    }
};

// A progress bar reports how far the download is as a percentage, in its value text and its
// description. It offers no value interface: readers would speak the byte count behind the bar,
// and the desktop bridge would add Increase and Decrease actions to a bar nobody can set.
class ClrProgressAccessible : public QAccessibleWidget {
public:
    explicit ClrProgressAccessible(ClrProgressCtrl* progress)
        : QAccessibleWidget(progress, QAccessible::ProgressBar) {}

    ClrProgressCtrl* progress() const { return static_cast<ClrProgressCtrl*>(object()); }

    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Value && t != QAccessible::Description)
            return QAccessibleWidget::text(t);
        const qint64 span = qint64(progress()->upper()) - progress()->lower();
        if (span <= 0)
            return QString();
        const qint64 done = qint64(progress()->pos()) - progress()->lower();
        return QStringLiteral("%1%").arg(std::clamp<qint64>(done * 100 / span, 0, 100));
    }

    QStringList actionNames() const override { return {}; }
};

// Qt asks about every object that gains the focus or changes, including objects of libraries built
// without run-time type information (the browser engine's view items): the undefined-behaviour
// sanitizer's dynamic-type check cannot tell those from a broken object, so it is off here. Nothing
// is cast without Qt's own meta-object check.
[[gnu::no_sanitize("vptr")]] QAccessibleInterface* ClrAccessibleFactory(const QString&, QObject* object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    if (auto* button = qobject_cast<ClrButton*>(object))
        return new ClrButtonAccessible(button);
    if (auto* progress = qobject_cast<ClrProgressCtrl*>(object))
        return new ClrProgressAccessible(progress);
    if (const QVariant role = object->property(kRoleProperty); role.isValid())
        return new QAccessibleWidget(static_cast<QWidget*>(object), role.value<QAccessible::Role>());
    return nullptr;
}

} // namespace

void InstallClrAccessibility() {
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(ClrAccessibleFactory); });
}

void SetAccessibleRole(QWidget* widget, QAccessible::Role role) {
    InstallClrAccessibility();
    widget->setProperty(kRoleProperty, QVariant::fromValue(role));
}

void NotifyAccessibleValue(QWidget* progress, int value) {
    (void)value; // the reader asks for the percentage the bar shows now
    // Qt sends the event only while a reader listens.
    QAccessibleEvent event(progress, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}

} // namespace heyu
