#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// Reads a desktop entry back the way a desktop does, written from the published rules
// rather than from the writer, so the two can disagree. Anything a desktop would reject
// or read ambiguously gives no result.
namespace desktopentry {

// The raw values of the [Desktop Entry] group, by key.
std::optional<QMap<QString, QString>> ReadGroup(const QByteArray& file);

// Undoes the escapes of a string value (\s \n \t \r \\).
std::optional<QString> UnescapeString(const QString& raw);

// Splits an unescaped Exec value into the program and its arguments, undoing the quoting
// and the %% field code.
std::optional<QStringList> SplitExec(const QString& exec);

// All three steps for the Exec key of a file.
std::optional<QStringList> ExecArguments(const QByteArray& file);

} // namespace desktopentry
