#pragma once
// Stands in for the desktop's own program for some schemes (QDesktopServices::setUrlHandler):
// records every address handed to it, so a test sees what reached the desktop by any road.
#include <QObject>
#include <QUrl>
#include <string>
#include <vector>

class DesktopCatcher : public QObject {
    Q_OBJECT
public slots:
    void open(const QUrl& url) { opened.push_back(url.toString().toStdString()); }

public:
    std::vector<std::string> opened;
};
