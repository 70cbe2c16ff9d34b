#pragma once
// Where the scanner-feed directory web service is, and the addresses of its requests.
//
// The host and the API key are settings, so the program can be pointed at another service (the
// local demo service by default): "directoryHost" (else the environment variable
// CORVANE_DIRECTORY_HOST, else "127.0.0.1:8931") and "directoryApiKey" (default "29384756").
// The list loads (the directory's lists, the near-me feeds and the bonus station lists) give up
// after "directoryTimeout" seconds without an answer (default 30), so that a silent server is
// reported to the user in reasonable time and tests can stand in one without waiting that long.
// Identifiers are inserted as the service sent them, without escaping; an unset one as empty text.
//
// Threads: any (reads the settings).
#include <optional>
#include <string>

namespace DirectoryService {

std::string host();
std::string apiKey();
// Seconds a list load may wait for its answer: 30 unless "directoryTimeout" holds a positive number.
// A synchronous load must end within it; a connection must have its answer's head within it and
// never wait for more bytes longer.
inline constexpr double kDefaultRequestTimeout = 30.0;
double requestTimeout();

// "http://<host>/audio/?<query><key>"
std::string address(const std::string& queryBeforeKey);

std::string countriesAddress();
std::string statesAddress(const std::optional<std::string>& countryId);
std::string countiesAddress(const std::optional<std::string>& stateId);
std::string stateTopFeedsAddress(const std::optional<std::string>& stateId);
std::string countyFeedsAddress(const std::optional<std::string>& countyId);
std::string top100Address();
std::string feedDetailAddress(const std::optional<std::string>& feedId);

} // namespace DirectoryService
