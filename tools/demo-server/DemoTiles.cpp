#include "DemoTiles.h"

#include "support/fixture/Handlers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace demo {

namespace {

constexpr int kSize = 256;

struct Rgb {
    uint8_t r, g, b;
};

uint32_t crc32(const std::string& bytes, uint32_t crc = 0xffffffffu) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    for (unsigned char b : bytes)
        crc = table[(crc ^ b) & 0xff] ^ (crc >> 8);
    return crc;
}

void put32(std::string& out, uint32_t v) {
    out.push_back(char(v >> 24));
    out.push_back(char(v >> 16));
    out.push_back(char(v >> 8));
    out.push_back(char(v));
}

void chunk(std::string& png, const char* type, const std::string& data) {
    put32(png, uint32_t(data.size()));
    const std::string typed = std::string(type, 4) + data;
    png += typed;
    put32(png, crc32(typed) ^ 0xffffffffu);
}

// An uncompressed PNG (zlib "stored" blocks): large, but plain and quick to make.
std::string encodePng(const std::vector<Rgb>& pixels) {
    std::string raw;
    raw.reserve(size_t(kSize) * (1 + kSize * 3));
    for (int y = 0; y < kSize; ++y) {
        raw.push_back(0); // no filter
        for (int x = 0; x < kSize; ++x) {
            const Rgb& p = pixels[size_t(y) * kSize + size_t(x)];
            raw.push_back(char(p.r));
            raw.push_back(char(p.g));
            raw.push_back(char(p.b));
        }
    }
    std::string z = {char(0x78), char(0x01)};
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    for (size_t at = 0; at < raw.size(); at += 65535) {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        z.push_back(at + n == raw.size() ? 1 : 0);
        z.push_back(char(n & 0xff));
        z.push_back(char(n >> 8));
        z.push_back(char(~n & 0xff));
        z.push_back(char((~n >> 8) & 0xff));
        z.append(raw, at, n);
    }
    put32(z, (b << 16) | a);

    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    put32(header, kSize);
    put32(header, kSize);
    header += std::string{char(8), char(2), char(0), char(0), char(0)}; // 8-bit RGB
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", "");
    return png;
}

uint32_t hash(int64_t a, int64_t b) {
    uint64_t h = uint64_t(a) * 0x9e3779b97f4a7c15ull ^ uint64_t(b) * 0xc2b2ae3d27d4eb4full;
    h ^= h >> 29;
    return uint32_t(h * 0x94d049bb133111ebull >> 32);
}

} // namespace

std::string tilePng(int z, int x, int y) {
    if (z < 0 || z > 19 || x < 0 || y < 0 || x >= (1 << z) || y >= (1 << z))
        return {};
    // A made-up town laid out in world pixels of zoom 16, so that neighbouring tiles meet:
    // blocks of 64 px there with streets between them, an avenue every eighth block, a park now
    // and then and one highway. Details too small for the zoom are left out.
    const double toZ16 = std::ldexp(1.0, 16 - z); // zoom-16 pixels per pixel of this tile
    const double blockPx = 64 / toZ16;           // a block's size here
    std::vector<Rgb> pixels(size_t(kSize) * kSize);
    for (int py = 0; py < kSize; ++py) {
        for (int px = 0; px < kSize; ++px) {
            const double wx = (double(x) * kSize + px) * toZ16;
            const double wy = (double(y) * kSize + py) * toZ16;
            const auto bx = int64_t(std::floor(wx / 64)), by = int64_t(std::floor(wy / 64));
            // Distance to the nearest block edge, in pixels of this tile.
            const double ex = (wx - double(bx) * 64) / toZ16, ey = (wy - double(by) * 64) / toZ16;
            Rgb c{236, 232, 224}; // land
            if (blockPx >= 3 && hash(bx / 2, by / 2) % 11 == 0)
                c = {196, 226, 180}; // park
            if (blockPx >= 8 && (ex < 2 || ey < 2))
                c = {255, 255, 255}; // street
            const double avenue = std::max(2.0, 8 / toZ16);
            if (8 * blockPx >= 10 && ((bx % 8 == 0 && ex < avenue) || (by % 8 == 0 && ey < avenue)))
                c = {252, 236, 180}; // avenue
            // The highway: a band of fixed width running north-west to south-east.
            const double along = wx - wy * 0.6;
            const double d = std::fmod(std::fmod(along, 262144.0) + 262144.0, 262144.0);
            if (d < std::max(3.0, 14 / toZ16) * toZ16)
                c = {247, 176, 74};
            pixels[size_t(py) * kSize + size_t(px)] = c;
        }
    }
    return encodePng(pixels);
}

void addTileRoutes(fixture::FixtureServer& server) {
    server.routePrefix("/tiles/", [](const fixture::Request& request, fixture::Connection& connection) {
        int z = -1, x = -1, y = -1;
        char tail[8] = {};
        std::string png;
        if (std::sscanf(request.path.c_str(), "/tiles/%d/%d/%d.%3s", &z, &x, &y, tail) == 4 &&
            std::string(tail) == "png")
            png = tilePng(z, x, y);
        if (png.empty())
            fixture::staticContent(404, {{"Content-Type", "text/plain"}}, "No such tile\n")(request, connection);
        else
            fixture::staticContent(200, {{"Content-Type", "image/png"}}, png)(request, connection);
    });
}

} // namespace demo
