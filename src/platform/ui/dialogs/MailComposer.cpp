/*
 * Hands a mail to the desktop's mail program. present() turns the subject, body and attachments
 * into an xdg-email argument list, writing each attachment to a new owner-only temporary folder
 * first. It then either calls the test launcher synchronously or starts xdg-email as a process
 * that answers later. Every outcome goes through finish(), which shows the cannot-send alert on
 * failure and then tells the delegate, if it still exists. Three function-local statics are shared
 * by all composers: the launcher, the last attachment folder, and the composers still waiting for
 * xdg-email.
 */
#include "platform/ui/dialogs/MailComposer.h"

#include "platform/ui/AlertView.h"

#include "platform/foundation/Log.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <set>

namespace platform::ui {

namespace {

// While this holds a function, present() calls it instead of starting xdg-email, and canSendMail()
// answers true.
MailComposer::Launcher& launcher() {
    static MailComposer::Launcher l;
    return l;
}

// The folder of the last mail's attachments, removed when the next mail is made.
std::unique_ptr<QTemporaryDir>& lastFolder() {
    // Replacing or resetting this destroys the QTemporaryDir, which by Qt's default removes the
    // folder and its files.
    static std::unique_ptr<QTemporaryDir> folder;
    return folder;
}

// Composers whose mail program has not answered yet keep themselves here.
std::set<std::shared_ptr<MailComposer>>& running() {
    // The shared pointer held here keeps a composer alive until its process ends, even after the
    // caller drops its own; both process handlers erase it.
    static std::set<std::shared_ptr<MailComposer>> set;
    return set;
}

// A file name without any folder part and without characters that mean something to a path.
std::string safeFileName(const std::string& name) {
    // QFileInfo::fileName keeps what follows the last slash, so "../x/rec.wav" becomes "rec.wav",
    // and "dir/" becomes empty and falls back to "attachment".
    std::string base = QFileInfo(QString::fromStdString(name)).fileName().toStdString();
    if (base.empty() || base == "." || base == "..")
        base = "attachment";
    return base;
}

} // namespace

std::shared_ptr<MailComposer> MailComposer::create() {
    // The constructor is private, so make_shared cannot reach it; an owning shared_ptr is also
    // what present()'s shared_from_this needs.
    return std::shared_ptr<MailComposer>(new MailComposer);
}

bool MailComposer::canSendMail() {
    if (launcher())
        return true;
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-email")).isEmpty())
        return false;
    // xdg-email only hands the mail to the program the desktop names for mailto: addresses.
    QProcess query;
    // xdg-mime prints the mailto: handler's desktop file; empty output, a non-zero exit or no
    // answer within 5 s counts as no mail program.
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                             QStringLiteral("x-scheme-handler/mailto")});
    if (!query.waitForFinished(5000)) {
        // Killed and waited for, so the QProcess is not destroyed while its process still runs.
        query.kill();
        query.waitForFinished(1000);
        return false;
    }
    return query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0 &&
           !query.readAllStandardOutput().trimmed().isEmpty();
}

void MailComposer::setLauncher(Launcher l) {
    launcher() = std::move(l);
}

void MailComposer::addAttachmentData(std::string bytes, const std::string& mimeType,
                                     const std::string& fileName) {
    // The owner pointer keeps the string alive, and data points into that heap copy rather than
    // into the moved-from argument.
    auto owned = std::make_shared<const std::string>(std::move(bytes));
    attachments_.push_back({owned, owned->data(), owned->size(), mimeType, safeFileName(fileName)});
}

void MailComposer::addAttachmentData(std::shared_ptr<const std::vector<uint8_t>> bytes,
                                     const std::string& mimeType, const std::string& fileName) {
    if (!bytes)
        bytes = std::make_shared<const std::vector<uint8_t>>();
    // Read before bytes is moved into the struct, after which the local pointer would be empty.
    const char* data = reinterpret_cast<const char*>(bytes->data());
    const size_t size = bytes->size();
    attachments_.push_back({std::move(bytes), data, size, mimeType, safeFileName(fileName)});
}

void MailComposer::present() {
    if (presented_)
        return;
    presented_ = true;
    arguments_ = {"--utf8"};
    if (!subject_.empty())
        arguments_.insert(arguments_.end(), {"--subject", subject_});
    if (!body_.empty())
        arguments_.insert(arguments_.end(), {"--body", body_});

    if (!attachments_.empty()) {
        // The previous mail's folder goes first, even when this mail then fails.
        lastFolder().reset();
        auto folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/corvane-mail-XXXXXX");
        if (!folder->isValid()) {
            logLine("mail: no folder for the attachment: " + folder->errorString().toStdString());
            finish(MailComposeResult::Failed, "no folder for the attachment");
            return;
        }
        QFile::setPermissions(folder->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner);
        for (const Attachment& a : attachments_) {
            const QString path = folder->filePath(QString::fromStdString(a.fileName));
            // QSaveFile only renames its temporary file into place on commit(), so a failed write
            // leaves no partial attachment under the final name.
            QSaveFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(a.data, qint64(a.size)) != qint64(a.size) ||
                !file.commit()) {
                logLine("mail: the attachment could not be written: " + file.errorString().toStdString());
                finish(MailComposeResult::Failed, "the attachment could not be written");
                return;
            }
            arguments_.insert(arguments_.end(), {"--attach", path.toStdString()});
        }
        lastFolder() = std::move(folder);
        // The mail program reads the files: the bytes need not stay in memory meanwhile.
        attachments_.clear();
    }

    if (launcher()) {
        // The launcher answers synchronously, so the delegate hears the result before present()
        // returns.
        const bool ok = launcher()(arguments_);
        finish(ok ? MailComposeResult::Sent : MailComposeResult::Failed, ok ? "" : "the mail program failed");
        return;
    }

    QStringList args;
    for (const auto& a : arguments_)
        args << QString::fromStdString(a);
    auto* process = new QProcess;
    auto self = shared_from_this();
    running().insert(self);
    // The process is the connection's context, so both handlers disconnect once deleteLater()
    // removes it. deleteLater() rather than delete, because the process is emitting this signal.
    QObject::connect(process, &QProcess::finished, process, [self, process](int code, QProcess::ExitStatus status) {
        process->deleteLater();
        const bool ok = status == QProcess::NormalExit && code == 0;
        if (!ok)
            logLine("mail: xdg-email ended with " + std::to_string(code));
        self->finish(ok ? MailComposeResult::Sent : MailComposeResult::Failed, ok ? "" : "xdg-email failed");
        running().erase(self);
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [self, process](QProcess::ProcessError e) {
        // For other errors (a crash, for instance) Qt still emits finished, which reports them.
        // Only a failed start comes without it.
        if (e != QProcess::FailedToStart)
            return;
        process->deleteLater();
        logLine("mail: xdg-email could not be started");
        self->finish(MailComposeResult::Failed, "xdg-email could not be started");
        running().erase(self);
    });
    process->start(QStringLiteral("xdg-email"), args);
}

void MailComposer::dismiss() {
    // Neither the running process nor the delegate is affected; it only lets present() run again.
    presented_ = false;
}

void MailComposer::presentCannotSendMailAlert() {
    AlertView::create("Cannot Send Mail",
                      "No mail program is set up on this desktop (xdg-email and a program for mailto: addresses are "
                      "needed), so the mail could not be written.",
                      {}, "OK")
        ->show();
}

void MailComposer::finish(MailComposeResult result, const std::string& error) {
    if (result == MailComposeResult::Failed)
        presentCannotSendMailAlert();
    if (auto delegate = delegate_.lock())
        delegate->mailComposeControllerDidFinish(*this, result, error);
}

} // namespace platform::ui
