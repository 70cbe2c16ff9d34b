#include "platform/ui/dialogs/PageDialog.h"

#include "platform/ui/dialogs/TitleBar.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace platform::ui {

PageDialog* PageDialog::current_ = nullptr;

namespace {

// A page's text, as much of it as a dialog shows.
QString bounded(const std::string& text) {
    QString shown = QString::fromStdString(text);
    if (shown.size() > PageDialog::kMaxTextLength)
        shown = shown.left(PageDialog::kMaxTextLength) + QChar(0x2026);
    return shown;
}

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    // The page's words, never markup and never a link the label would hand to the desktop.
    label->setTextFormat(Qt::PlainText);
    label->setOpenExternalLinks(false);
    label->setText(text);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

PageDialog::PageDialog(QWidget* over, const Request& request) : request_(request) {
    dialog_ = new QDialog(over->window());
    const QString title = QString::fromStdString(this->title());
    dialog_->setWindowTitle(title);
    dialog_->setAccessibleName(title);
    dialog_->setAccessibleDescription(bounded(request.message));
    dialog_->setWindowModality(Qt::WindowModal);
    dialog_->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowCloseButtonHint);

    auto* layout = new QVBoxLayout(dialog_);
    layout->addWidget(plainLabel(bounded(request.message), dialog_));
    if (request.kind == Kind::Prompt) {
        field_ = new QLineEdit(dialog_);
        field_->setText(bounded(request.defaultText));
        field_->setAccessibleName(QStringLiteral("Answer"));
        layout->addWidget(field_);
    }
    if (request.offerStop) {
        stop_ = new QCheckBox(QString::fromUtf8(kStopText), dialog_);
        stop_->setAccessibleName(stop_->text());
        layout->addWidget(stop_);
    }
    auto* buttons = new QDialogButtonBox(dialog_);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setAccessibleName(ok->text());
    ok->setDefault(true);
    if (request.kind != Kind::Alert) {
        QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
        cancel->setAccessibleName(cancel->text());
    }
    layout->addWidget(buttons);
    dialog_->setMinimumWidth(std::max(widthForTitleBar(title), 320));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog_, [this] { finish(true); });
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog_, [this] { finish(false); });
    // Escape and the window's close button.
    QObject::connect(dialog_, &QDialog::rejected, dialog_, [this] { finish(false); });
    if (field_)
        field_->setFocus();
    else
        ok->setFocus();
}

PageDialog::~PageDialog() {
    // Out of the nested loop by now: no signal of the dialog's is running.
    delete dialog_.data();
}

std::string PageDialog::title() const {
    return (request_.site.empty() ? std::string("This page") : request_.site) + " says";
}

std::string PageDialog::text() const {
    return bounded(request_.message).toStdString();
}

void PageDialog::answer(bool accepted, bool stop, const std::string& text) {
    if (stop_)
        stop_->setChecked(stop);
    if (field_)
        field_->setText(QString::fromStdString(text));
    finish(accepted);
}

void PageDialog::finish(bool accepted) {
    if (finished_)
        return;
    finished_ = true;
    answer_.accepted = accepted;
    answer_.stop = stop_ && stop_->isChecked();
    if (accepted && field_)
        answer_.text = field_->text().toStdString();
    if (dialog_)
        dialog_->hide();
    if (loop_)
        loop_->quit();
}

PageDialog::Answer PageDialog::ask(QWidget* over, const Request& request, std::function<bool()> stillWanted) {
    if (current_ || !over) // never two at once
        return {};
    QPointer<QWidget> watched(over);
    PageDialog dialog(over, request);
    QEventLoop loop;
    dialog.loop_ = &loop;
    current_ = &dialog;
    // A dialog of a page that is no longer on show (its screen was left, its view is gone)
    // answers itself: nobody could see it, and its window must not stay blocked.
    QTimer watch;
    watch.setInterval(100);
    QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
        if (!watched || !watched->isVisible() || (stillWanted && !stillWanted()))
            dialog.finish(false);
    });
    watch.start();
    dialog.dialog_->open();
    if (!dialog.finished_)
        loop.exec(); // ends early, declined, when the application quits
    dialog.loop_ = nullptr;
    current_ = nullptr;
    return dialog.answer_;
}

} // namespace platform::ui
