#pragma once

#include <QEvent>
#include <QIcon>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>
#include <QWidget>

#include <array>
#include <cstdint>

// The tray icon, kept in the shape of the shell's notification-icon record so the window
// fills one record and hands it to one add and one remove call. Qt shows the icon.
namespace modSystray {

// The record in its 88-byte form: six 4-byte fields and a 64-byte tip.
inline constexpr std::uint32_t kNotifyIconDataSize = 88;
inline constexpr std::size_t kTipLength = 64;

inline constexpr std::uint32_t NIM_ADD = 0;
inline constexpr std::uint32_t NIM_MODIFY = 1;
inline constexpr std::uint32_t NIM_DELETE = 2;

inline constexpr std::uint32_t NIF_MESSAGE = 1;
inline constexpr std::uint32_t NIF_ICON = 2;
inline constexpr std::uint32_t NIF_TIP = 4;

// The mouse messages a tray icon reports, by number.
inline constexpr int WM_MOUSEMOVE = 0x200;
inline constexpr int WM_LBUTTONDOWN = 0x201;
inline constexpr int WM_LBUTTONDBLCLK = 0x203;
inline constexpr int WM_RBUTTONUP = 0x205;
inline constexpr int WM_MBUTTONDOWN = 0x207;

struct NOTIFYICONDATA {
    std::uint32_t cbSize = 0;
    // The window that receives the tray's reports.
    QPointer<QWidget> hWnd;
    std::uint32_t uID = 0;
    std::uint32_t uFlags = 0;
    std::uint32_t uCallbackMessage = 0;
    QIcon hIcon;
    // 8-bit text of the local code page, padded with blanks.
    std::array<char, kTipLength> szTip{};
};

// Filled once when the window loads; the same record removes the icon at unload.
extern NOTIFYICONDATA TrayIconData;

// `text` in the local code page, cut to the field's length and padded with blanks.
std::array<char, kTipLength> TipField(const QString& text);
// The tip as shown: the field without its padding.
QString TipText(const NOTIFYICONDATA& data);

// NIM_ADD shows an icon for (window, identifier) with the record's icon and tip; NIM_MODIFY
// gives a shown one the icon and tip its flags name; NIM_DELETE removes it. False when the message
// is not one of these, the record names no window, or there is no such icon to remove. An icon is
// added even when no tray is there yet, so it appears if one comes.
bool Shell_NotifyIcon(std::uint32_t message, const NOTIFYICONDATA& data);

// The Qt icon shown for the record, or null when none has been added.
QSystemTrayIcon* TrayIconFor(const NOTIFYICONDATA& data);

// The mouse message a Qt activation stands for: a double click is the left button's double
// click, the context request the right button's release, a single click the left button's
// press.
int TrayMessageFor(QSystemTrayIcon::ActivationReason reason);

// How a tray report reaches the window: the record's callback message, carrying the mouse
// message number, sent to the record's window.
class TrayReportEvent : public QEvent {
  public:
    TrayReportEvent(std::uint32_t callbackMessage, int mouseMessage)
        : QEvent(type()), callbackMessage_(callbackMessage), mouseMessage_(mouseMessage) {}
    static QEvent::Type type();
    std::uint32_t callbackMessage() const { return callbackMessage_; }
    int mouseMessage() const { return mouseMessage_; }

  private:
    std::uint32_t callbackMessage_;
    int mouseMessage_;
};

} // namespace modSystray
