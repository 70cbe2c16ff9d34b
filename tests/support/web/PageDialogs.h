#pragma once
// Answers the dialogs pages raise, from inside the nested loop that waits for them, as the user
// would, and records what was shown.
//
// A page dialog holds its page's script (and the test's own loop) until it is answered, so the
// answers come from a timer, which runs in every loop. Any other dialog a page raises (Qt's own
// modal "Javascript Alert" boxes) is counted as foreign and closed.
#include "platform/ui/dialogs/PageDialog.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

class PageDialogAnswerer {
public:
    struct Seen {
        std::string title;
        std::string text;
        bool offeredStop = false;
    };
    // How the n-th dialog (from 0) is answered; by default "OK" without stopping.
    using Answer = std::function<void(platform::ui::PageDialog& dialog, size_t n)>;

    explicit PageDialogAnswerer(Answer answer = {}) : answer_(std::move(answer)) {
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { look(); });
        timer_.start(20);
    }

    std::vector<Seen> seen;
    int foreign = 0;    // dialogs of Qt's own
    int mostAtOnce = 0; // dialogs on screen at the same moment

    // Runs `also` once, from inside the nested loop of the next page dialog, before answering it.
    void whileUp(std::function<void()> also) { whileUp_ = std::move(also); }

private:
    void look() {
        int up = 0;
        for (QWidget* w : QApplication::allWidgets()) {
            if (!w->isWindow() || !w->isVisible() || !qobject_cast<QDialog*>(w))
                continue;
            ++up;
            auto* box = qobject_cast<QMessageBox*>(w);
            if (box && box->windowTitle().startsWith(QStringLiteral("Javascript"))) {
                ++foreign;
                box->reject();
            }
        }
        mostAtOnce = std::max(mostAtOnce, up);
        platform::ui::PageDialog* dialog = platform::ui::PageDialog::current();
        if (inAlso_ || !dialog || !dialog->widget() || !dialog->widget()->isVisible())
            return;
        if (whileUp_) {
            auto also = std::move(whileUp_);
            whileUp_ = nullptr;
            inAlso_ = true;
            also();
            inAlso_ = false;
            return;
        }
        seen.push_back({dialog->title(), dialog->text(), dialog->request().offerStop});
        if (answer_)
            answer_(*dialog, seen.size() - 1);
        else
            dialog->answer(true);
    }

    Answer answer_;
    std::function<void()> whileUp_;
    bool inAlso_ = false; // also() may run loops of its own: the dialog waits meanwhile
    QTimer timer_;
};

} // namespace testsupport
