#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Desktop entries (.desktop files) as the start-with-login entry needs them.
namespace DesktopEntry {

// The Exec value that starts exactly `program`, with no arguments: quoted as one
// argument, then escaped as a string value. Empty when the path holds a character no
// desktop entry can carry (a control character other than tab, newline or return).
std::optional<QString> ExecValue(const QString& program);

// The whole entry that starts `program` at login, UTF-8; empty as for ExecValue.
std::optional<QByteArray> AutoStartEntry(const QString& program);

} // namespace DesktopEntry
