#pragma once
// The dialog a web page asks for (alert(), confirm(), prompt() and the engine's "leave this
// page?" question). The page's script waits for the answer, so ask() waits too, in a nested
// event loop, while the rest of the program (streams, timers, other pages) goes on; the dialog
// is modal to its window only.
//
// A page's dialog is never trusted to be short-lived: it says which site it comes from, shows
// the page's text as plain text cut to a bounded length, and, when the caller asks for it,
// offers the check box "Don't let this page show more dialogs" (the answer says whether the
// user ticked it). Only one page dialog is on screen at a time: ask() answers at once, declined,
// while another one is up, and ends a dialog, declined, as soon as the widget it stands over is
// hidden or gone or `stillWanted` says no (polled while it is up).
//
// Main thread only.
#include <QDialog>
#include <QPointer>
#include <functional>
#include <string>

class QCheckBox;
class QEventLoop;
class QLineEdit;
class QWidget;

namespace platform::ui {

class PageDialog {
public:
    enum class Kind { Alert, Confirm, Prompt };

    struct Request {
        Kind kind = Kind::Alert;
        std::string site;        // who asks: the page's host (or scheme), shown in the dialog
        std::string message;     // the page's text
        std::string defaultText; // a prompt's text field starts with it
        bool offerStop = false;  // show "Don't let this page show more dialogs"
    };
    struct Answer {
        bool accepted = false; // "OK" (an alert's only button included)
        bool stop = false;     // the user ticked the stop box
        std::string text;      // a prompt's text, when accepted
    };

    static constexpr const char* kStopText = "Don't let this page show more dialogs";
    // A page's text is cut to this many characters (and a prompt's default text too).
    static constexpr int kMaxTextLength = 2000;

    // Shows the dialog over the window of `over` and waits for the answer.
    static Answer ask(QWidget* over, const Request& request, std::function<bool()> stillWanted = {});
    static bool isShowing() { return current() != nullptr; }

    // The dialog on screen now, or null (tests read and answer it through this).
    static PageDialog* current() { return current_ && !current_->finished_ ? current_ : nullptr; }
    const Request& request() const { return request_; }
    QDialog* widget() const { return dialog_; }
    std::string title() const;
    std::string text() const;
    // Closes the dialog with this answer, as the user's clicks would.
    void answer(bool accepted, bool stop = false, const std::string& text = {});

private:
    PageDialog(QWidget* over, const Request& request);
    ~PageDialog();
    void finish(bool accepted);

    static PageDialog* current_;
    Request request_;
    Answer answer_;
    bool finished_ = false;
    QPointer<QDialog> dialog_;
    QCheckBox* stop_ = nullptr;  // child of dialog_
    QLineEdit* field_ = nullptr; // child of dialog_
    QEventLoop* loop_ = nullptr; // on ask()'s stack
};

} // namespace platform::ui
