#pragma once
// A mail to be written in the user's own mail program: subject, plain-text body and attachments
// are handed to xdg-email, started with an argument list (never through a shell). Attachments
// are written to a private folder (mode 0700) of their own under the temporary folder, under
// their file names stripped of any folder part; the mail program reads them from there. The
// folder of the previous mail is removed when the next one is presented, so at most one
// recording waits on disk.
//
// canSendMail(): xdg-email is installed and the desktop names a program for "mailto:" addresses.
// present() answers at once; the delegate hears didFinishWithResult when xdg-email has handed
// the mail over (Sent) or failed (Failed). The composer keeps itself alive until then.
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::ui {

class MailComposer;

enum class MailComposeResult { Cancelled, Saved, Sent, Failed };

class MailComposeDelegate {
public:
    virtual ~MailComposeDelegate() = default;
    virtual void mailComposeControllerDidFinish(MailComposer& composer, MailComposeResult result,
                                                const std::string& error) = 0;
};

class MailComposer : public std::enable_shared_from_this<MailComposer> {
public:
    static std::shared_ptr<MailComposer> create();

    static bool canSendMail();
    // Tells the user, in an alert, that this desktop has no mail program to write the mail in.
    // Said whenever a mail cannot be written (canSendMail() false, or the program failed).
    static void presentCannotSendMailAlert();

    void setMailComposeDelegate(std::weak_ptr<MailComposeDelegate> delegate) { delegate_ = std::move(delegate); }
    void setSubject(const std::string& subject) { subject_ = subject; }
    void setMessageBody(const std::string& body, bool isHTML) {
        body_ = body;
        bodyIsHTML_ = isHTML;
    }
    void addAttachmentData(std::string bytes, const std::string& mimeType, const std::string& fileName);
    // The same for bytes someone else holds too: shared, not copied (a recording may be large).
    void addAttachmentData(std::shared_ptr<const std::vector<uint8_t>> bytes, const std::string& mimeType,
                           const std::string& fileName);

    const std::string& subject() const { return subject_; }
    const std::string& messageBody() const { return body_; }
    // The arguments xdg-email was (or would have been) started with, after present().
    const std::vector<std::string>& arguments() const { return arguments_; }
    bool isPresented() const { return presented_; }

    // Writes the attachments and starts the mail program; the composer lets go of their bytes
    // once they are written.
    void present();
    // Forgets the composer (the mail program's window is the user's to close).
    void dismiss();

    // Replaces starting xdg-email (tests): gets the arguments, answers whether the program took
    // the mail. An empty function goes back to xdg-email. canSendMail() answers true while a
    // launcher is set.
    using Launcher = std::function<bool(const std::vector<std::string>& arguments)>;
    static void setLauncher(Launcher launcher);

private:
    MailComposer() = default;
    void finish(MailComposeResult result, const std::string& error);

    struct Attachment {
        std::shared_ptr<const void> owner; // keeps data alive until it is written
        const char* data;
        size_t size;
        std::string mimeType, fileName;
    };
    std::weak_ptr<MailComposeDelegate> delegate_;
    std::string subject_, body_;
    bool bodyIsHTML_ = false;
    std::vector<Attachment> attachments_;
    std::vector<std::string> arguments_;
    bool presented_ = false;
};

} // namespace platform::ui
