// Writes the fuzz targets' seed corpora, one folder per target under the given folder, from what
// the tests' own fixtures serve: the demo directory's answers, the music search's replies, ICY
// answers of both forms from the fixture stream, metadata blocks and the generated test audio.
// Each seed ends with the option bytes its target reads from the end of an input.
//
//   corvane-fuzz-seeds OUT_DIR
#include "DemoDirectory.h"
#include "DemoRoutes.h"

#include "support/fixture/FixtureServer.h"
#include "support/fixture/IcyStream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

void writeSeed(const fs::path& folder, const std::string& name, const std::string& bytes) {
    fs::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary) << bytes;
}

// The first `limit` bytes of a GET to the server (head included).
std::string fetch(uint16_t port, const std::string& path, const std::string& extraFields, size_t limit) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string request =
            "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n" + extraFields + "\r\n";
        if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
            char buffer[4096];
            while (answer.size() < limit) {
                const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                answer.append(buffer, size_t(n));
            }
        }
    }
    close(fd);
    return answer.substr(0, limit);
}

std::string bodyOf(const std::string& answer) {
    const size_t end = answer.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

std::string afterStatusLine(const std::string& answer) {
    const size_t end = answer.find("\r\n");
    return end == std::string::npos ? answer : answer.substr(end + 2);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT_DIR\n", argv[0]);
        return 2;
    }
    const fs::path out = argv[1];
    const std::string audioDir = CORVANE_TEST_AUDIO_DIR;

    // The generated test audio, cut to its first 16 KB; the option bytes ask for the file's
    // own framing and give the piece sizes.
    const std::pair<const char*, char> audio[] = {{"tone128.mp3", 0}, {"tone16k.mp3", 0},
                                                  {"tone-mp2.mp2", 0}, {"tone.aac", 1},
                                                  {"tone-mono.aac", 1}, {"silence.mp3", 0}};
    for (const auto& [file, adts] : audio) {
        const auto bytes = fixture::loadFile(audioDir + "/" + file);
        if (!bytes) {
            std::fprintf(stderr, "cannot read %s/%s\n", audioDir.c_str(), file);
            return 1;
        }
        writeSeed(out / "fuzz_frame_parser", file, bytes->substr(0, 16384) + std::string("\x11\x22\x33\x44", 4) + adts);
    }

    fixture::FixtureServer server;
    std::string error;
    if (!demo::addRoutes(server, audioDir, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // Short intervals, so that a seed holds several metadata blocks.
    for (const auto& [path, file, form] :
         {std::tuple{"/seed/http", "tone16k.mp3", fixture::IcyStreamOptions::Form::Http},
          std::tuple{"/seed/icy", "tone16k.mp3", fixture::IcyStreamOptions::Form::Icy},
          std::tuple{"/seed/aac", "tone-mono.aac", fixture::IcyStreamOptions::Form::Icy}}) {
        fixture::IcyStreamOptions options;
        options.audio = fixture::loadFile(audioDir + "/" + file);
        options.form = form;
        options.bitRateKbps = 0;
        options.metaInterval = 1000;
        options.titles = {"Dispatch Nine - Copper Skies", "Caf\xC3\xA9 Orbital - Se\xC3\xB1" "ales", "It's - 'quoted'"};
        options.titleEveryBlocks = 2;
        server.route(path, fixture::icyStream(std::move(options)));
    }
    if (!server.start()) {
        std::fprintf(stderr, "fixture server: %s\n", server.error().c_str());
        return 1;
    }
    const uint16_t port = server.port();

    // ICY answers: the target writes the status line itself; option bytes: no cuts, the form.
    int n = 0;
    for (const char* path : {"/seed/http", "/seed/icy", "/seed/aac", "/demo/mp3", "/demo/scanner", "/demo/aac"}) {
        const std::string answer = fetch(port, path, "Icy-MetaData: 1\r\n", 6000);
        const bool icyForm = answer.rfind("ICY", 0) == 0;
        writeSeed(out / "fuzz_icy_engine", "answer" + std::to_string(n++), afterStatusLine(answer) + '\0' + char(icyForm));
    }

    // The directory's list and detail answers.
    n = 0;
    for (const char* query : {"a=countries&type=xml", "a=states&coid=1&type=xml", "a=counties&stid=14&type=xml",
                              "a=feeds&top=500&stid=14&type=xml", "a=county&ctid=600&type=xml",
                              "a=feeds&top=100&type=xml"}) {
        const auto answer = demo::answerDirectoryRequest(std::string(query) + "&key=" + demo::kDirectoryApiKey, port);
        writeSeed(out / "fuzz_directory_list", "list" + std::to_string(n++), answer.body);
    }
    for (const char* id : {"1001", "1004", "1005"}) {
        const auto answer = demo::answerDirectoryRequest(
            std::string("a=feed&feedId=") + id + "&type=xml&key=" + demo::kDirectoryApiKey, port);
        writeSeed(out / "fuzz_feed_detail", std::string("feed") + id, answer.body);
    }

    // Near-me replies; option bytes (read from the end): at Cook county, not expanded.
    writeSeed(out / "fuzz_near_me", "reply",
              demo::answerDirectoryRequest("a=feeds&type=json&key=4815263", port).body +
                  std::string("\x00\xC8\x00\xC8\x00", 5));

    // Bonus station lists from the proxy pages, and a tune-in playlist.
    n = 0;
    for (const char* path : {"/top500.php", "/p.php?search=Rock", "/p.php?search=nothing%20at%20all"})
        writeSeed(out / "fuzz_station_list", "list" + std::to_string(n++), bodyOf(fetch(port, path, "", 1 << 20)));
    writeSeed(out / "fuzz_playlist", "tunein", bodyOf(fetch(port, "/sbin/tunein-station.pls?id=1", "", 1 << 16)));

    // The music search's replies; option bytes: no title, no album.
    n = 0;
    for (const char* artist : {"Mara%20Quill", "Caf%C3%A9%20Orbital", "The%20Lamplighters", "nobody"}) {
        const std::string reply = bodyOf(fetch(
            port, std::string("/search?attribute=artistTerm&limit=200&entity=song&media=music&term=") + artist, "",
            1 << 20));
        writeSeed(out / "fuzz_music_search", "reply" + std::to_string(n), reply + std::string(2, '\0'));
        writeSeed(out / "fuzz_json_reader", "reply" + std::to_string(n), reply);
        ++n;
    }

    // Metadata blocks (length byte and padding cut off, as the engine posts them); the leading
    // "\\n" ends the title-label text at once, the option bytes give a visible screen.
    n = 0;
    for (const char* title : {"Dispatch Nine - Copper Skies", "Mara Quill - Don't Wake the Harbour",
                              "Artist - Album - Title", "AMTAG_60", "idobi Vazor - Station", ""}) {
        std::string block = fixture::metadataBlock(title).substr(1);
        block.erase(block.find_last_not_of('\0') + 1);
        writeSeed(out / "fuzz_stream_title", "block" + std::to_string(n++), "\\n" + block + std::string("\x01\x00\x00\x00\x00", 5));
    }

    // Playlists as stations serve them.
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    writeSeed(out / "fuzz_playlist", "m3u", "#EXTM3U\r\n#EXTINF:-1,Corvane Demo Radio\r\n" + base + "/demo/mp3\r\n");
    writeSeed(out / "fuzz_playlist", "pls",
              "[playlist]\nNumberOfEntries=2\nFile1=" + base + "/demo/scanner\nTitle1=Scanner\nLength1=-1\nFile2=" +
                  base + "/demo/aac\nVersion=2\n");
    writeSeed(out / "fuzz_playlist", "address", base + "/lists/station.pls?id=4&x=y");
    // Links as pages offer them.
    n = 0;
    for (const std::string& link : {base + "/demo/mp3", base + "/lists/station.pls?id=4", std::string("mailto:a@b.example"),
                                    std::string("safari:http://www.example.com/page"), std::string("javascript:void(0)"),
                                    std::string("vazor://127.0.0.1:8000/stream"), std::string("http://www.example.com")})
        writeSeed(out / "fuzz_browser_link", "link" + std::to_string(n++), link);
    // Bodies for the URL loader: ICY answers (head and audio) and a directory list; option bytes:
    // the piece sizes, a limit, the flags (accepts ICY, no HTTP head) or the encoding.
    const std::string list = demo::answerDirectoryRequest(
                                 std::string("a=feeds&top=100&type=xml&key=") + demo::kDirectoryApiKey, port)
                                 .body.substr(0, 12000);
    n = 0;
    for (const char* path : {"/seed/icy", "/seed/aac"}) {
        const std::string answer = fetch(port, path, "Icy-MetaData: 1\r\n", 3000);
        writeSeed(out / "fuzz_url_body", "icy" + std::to_string(n++), answer + std::string("\x11\x22\x33\x44\x20\x00\x01", 7));
    }
    writeSeed(out / "fuzz_url_body", "list", list + std::string("\x11\x22\x33\x44\x20\x00\x04", 7));
    for (char encoding = 0; encoding < 4; ++encoding)
        writeSeed(out / "fuzz_url_load", "list" + std::to_string(int(encoding)),
                  list + std::string("\x40\x00", 2) + encoding);
    // The tools page's addresses; option byte: by a page script, or tapped.
    n = 0;
    for (const std::string& command : {std::string("sleep://"), std::string("alarm://"), std::string("hidead://"),
                                       std::string("rr://0123"), std::string("link://127.0.0.1:8000/live"),
                                       std::string("safari://www.example.com"), base + "/tools/timer.html"})
        for (char tapped : {'\0', '\1'})
            writeSeed(out / "fuzz_tool_command", "command" + std::to_string(n++), command + tapped);
    server.stop();
    return 0;
}
