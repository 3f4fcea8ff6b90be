#pragma once
// The program's dialogs. Each is an ordinary modal window, so a test answers
// it by finding the active modal widget and pressing one of its buttons.

#include <QString>
#include <exception>
#include <optional>

class QWidget;

namespace kelmora {

enum class TSaveAnswer { Yes, No, Cancel };

// "Confirm": question icon, "&Yes" (default), "&No", "Cancel", in these words
// in the Russian interface too, translated in the others; Esc and the close
// button answer Cancel.
TSaveAnswer AskSaveChanges(QWidget* parent);

// The text holds characters that the file's code page lacks: true to save the
// file in UTF-8, false ("Вернуться к правке", also Esc) to go on editing.
// `bom` is the state of the box "С меткой BOM", shown as it comes in and
// given back as the user left it.
bool AskSaveAsUtf8(QWidget* parent, const QString& codePage, bool& bom);

// The list of every code page known here, the file's own selected; the page
// picked, or none when the user cancelled.
std::optional<unsigned> AskOtherCodePage(QWidget* parent, unsigned current);

// The editor's file was changed by another program since it was read or
// saved: true ("Да") to write over it, false ("Нет", the default, also Esc)
// to write nothing.
bool AskOverwriteChangedFile(QWidget* parent);

// A plain message box with the application's title and one "OK" button.
void ShowMessage(QWidget* parent, const QString& text);

// What the user is told of a failure that ended a command, in the interface's
// language: what could not be done and, where the system said, why. None for
// a failure the user chose (going back to editing instead of saving).
std::optional<QString> FailureText(std::exception_ptr failure);

// The failure message: the application's title, a warning icon, the text and
// one "OK" button.
void ShowFailure(QWidget* parent, const QString& text);

// The folder picker, opened at `start` when that is a folder (else at the
// home folder); none when the user cancels.
std::optional<QString> BrowseForFolder(QWidget* parent, const QString& title, const QString& start = {});

}  // namespace kelmora
