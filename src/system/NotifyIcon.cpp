/*
 * Builds the shell's notification-icon calls on top of QSystemTrayIcon. A list of shown icons,
 * keyed by window and identifier, pairs each record with the Qt icon made for it. Add creates the
 * icon, modify updates its icon or tip, and delete destroys it. An activation is turned into a
 * mouse message number and sent to the record's window as a TrayReportEvent.
 */
#include "system/NotifyIcon.h"

#include <QCoreApplication>

#include <algorithm>
#include <vector>

namespace modSystray {

NOTIFYICONDATA TrayIconData;

namespace {

// The guarded pointers become null when the window or the icon is destroyed; shownIcons relies on
// that to drop entries.
struct Shown {
    QPointer<QWidget> window;
    std::uint32_t id;
    QPointer<QSystemTrayIcon> icon;
};

// The icons added and not yet removed. An icon dies with its window, which drops it here.
std::vector<Shown>& shownIcons() {
    static std::vector<Shown> icons;
    // Pruning on every access means find, modify and remove never reach an icon that has already
    // been destroyed.
    std::erase_if(icons, [](const Shown& s) { return !s.window || !s.icon; });
    return icons;
}

std::vector<Shown>::iterator find(const NOTIFYICONDATA& data) {
    std::vector<Shown>& icons = shownIcons();
    return std::ranges::find_if(
        icons, [&](const Shown& s) { return s.window == data.hWnd && s.id == data.uID; });
}

// A second add for the same window and identifier is refused. The icon is a child of the window,
// so it is destroyed along with it.
bool add(const NOTIFYICONDATA& data) {
    if (find(data) != shownIcons().end())
        return false;
    auto* icon = new QSystemTrayIcon(data.hWnd);
    if (data.uFlags & NIF_ICON)
        icon->setIcon(data.hIcon);
    if (data.uFlags & NIF_TIP)
        icon->setToolTip(TipText(data));
    if (data.uFlags & NIF_MESSAGE) {
        // Captured as a guarded pointer, so a click that arrives after the window has gone is
        // dropped instead of being sent to freed memory.
        const QPointer<QWidget> window = data.hWnd;
        const std::uint32_t callback = data.uCallbackMessage;
        QObject::connect(icon, &QSystemTrayIcon::activated, icon,
                         [window, callback](QSystemTrayIcon::ActivationReason reason) {
                             if (!window)
                                 return;
                             TrayReportEvent report(callback, TrayMessageFor(reason));
                             // sendEvent delivers the report synchronously, before the activation
                             // handler returns.
                             QCoreApplication::sendEvent(window, &report);
                         });
    }
    icon->show();
    shownIcons().push_back({data.hWnd, data.uID, icon});
    return true;
}

bool modify(const NOTIFYICONDATA& data) {
    const auto found = find(data);
    if (found == shownIcons().end())
        return false;
    if (data.uFlags & NIF_ICON)
        found->icon->setIcon(data.hIcon);
    if (data.uFlags & NIF_TIP)
        found->icon->setToolTip(TipText(data));
    return true;
}

bool remove(const NOTIFYICONDATA& data) {
    const auto found = find(data);
    if (found == shownIcons().end())
        return false;
    // The raw pointer is copied before the entry is erased, since erasing invalidates `found`.
    QSystemTrayIcon* icon = found->icon;
    shownIcons().erase(found);
    // At once rather than later: the program may end right after this call.
    icon->hide();
    delete icon;
    return true;
}

} // namespace

// Bytes beyond the 64-byte field are cut off, and a shorter text is padded with blanks; no NUL
// terminator is written.
std::array<char, kTipLength> TipField(const QString& text) {
    std::array<char, kTipLength> field;
    field.fill(' ');
    const QByteArray bytes = text.toLocal8Bit();
    std::copy_n(bytes.constData(), std::min<std::size_t>(bytes.size(), field.size()),
                field.begin());
    return field;
}

QString TipText(const NOTIFYICONDATA& data) {
    std::size_t length = data.szTip.size();
    // Trailing blanks and NULs both count as padding, so a zero-filled default field reads as an
    // empty tip, and a tip that really ends in blanks loses them.
    while (length > 0 && (data.szTip[length - 1] == ' ' || data.szTip[length - 1] == '\0'))
        --length;
    return QString::fromLocal8Bit(data.szTip.data(), qsizetype(length));
}

bool Shell_NotifyIcon(std::uint32_t message, const NOTIFYICONDATA& data) {
    // Without a window there is nothing to key the icon on or to send reports to.
    if (!data.hWnd)
        return false;
    switch (message) {
    case NIM_ADD:
        return add(data);
    case NIM_MODIFY:
        return modify(data);
    case NIM_DELETE:
        return remove(data);
    default:
        return false;
    }
}

QSystemTrayIcon* TrayIconFor(const NOTIFYICONDATA& data) {
    const auto found = find(data);
    return found == shownIcons().end() ? nullptr : found->icon.data();
}

int TrayMessageFor(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
    case QSystemTrayIcon::DoubleClick:
        return WM_LBUTTONDBLCLK;
    case QSystemTrayIcon::Context:
        return WM_RBUTTONUP;
    case QSystemTrayIcon::Trigger:
        return WM_LBUTTONDOWN;
    case QSystemTrayIcon::MiddleClick:
        return WM_MBUTTONDOWN;
    case QSystemTrayIcon::Unknown:
        break;
    }
    // Unknown, and any reason not listed above, is reported as a plain mouse move.
    return WM_MOUSEMOVE;
}

QEvent::Type TrayReportEvent::type() {
    // The type is registered once, so every TrayReportEvent carries the same value and a receiver
    // can test an event against type().
    static const auto registered = QEvent::Type(QEvent::registerEventType());
    return registered;
}

} // namespace modSystray
