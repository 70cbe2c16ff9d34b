#pragma once
// The alert a directory list shows when its answer cannot be read. The screens show it; this is
// only its wording. A value, any thread.
#include <string>

struct DirectoryAlert {
    std::string title;
    std::string message;
    std::string button;

    // For the countries and the top-100 lists.
    static DirectoryAlert longWording() {
        return {"No content found",
                "Server is overloaded or temporarily offline. Please try again later and make sure you are "
                "connected to the internet.",
                "OK"};
    }
    // For the states, counties, top-500 and county lists.
    static DirectoryAlert shortWording() {
        return {"No content found", "Server is overloaded or temporarily offline. Please try again later.",
                "OK"};
    }

    // For any list whose answer did not arrive: why, in the loader's words ("The server did not
    // answer.").
    static DirectoryAlert notLoaded(const std::string& reason) {
        const std::string why = reason.empty() ? std::string() : reason + " ";
        return {"No content found", "The list could not be loaded. " + why + "Please try again later.", "OK"};
    }

    bool operator==(const DirectoryAlert&) const = default;
};
