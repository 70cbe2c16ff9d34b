#pragma once
// What the application object tells its delegate. The application object maps the desktop's
// window and session events onto these calls (see Application.h for the mapping).
namespace platform::ui {

class Application;

class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual bool didFinishLaunchingWithOptions(Application& application) = 0;
    virtual void applicationWillResignActive(Application& application) = 0;
    virtual void applicationDidEnterBackground(Application& application) = 0;
    virtual void applicationWillEnterForeground(Application& application) = 0;
    virtual void applicationDidBecomeActive(Application& application) = 0;
    virtual void applicationWillTerminate(Application& application) = 0;
};

} // namespace platform::ui
