#pragma once
// Where the scanner-feed directory web service is, and the addresses of its requests.
//
// The host and the API key are settings, so the program can be pointed at another service (the
// local demo service by default): "directoryHost" (else the environment variable
// CORVANE_DIRECTORY_HOST, else "127.0.0.1:8931") and "directoryApiKey" (default "29384756").
// The list loads wait at most "directoryTimeout" seconds (default: the platform's default request
// time-out), so that tests can stand in a service that never answers.
// Identifiers are inserted as the service sent them, without escaping; an unset one as empty text.
//
// Threads: any (reads the settings).
#include <optional>
#include <string>

namespace DirectoryService {

std::string host();
std::string apiKey();
// Seconds a list load may take; the platform's default unless "directoryTimeout" holds a positive
// number.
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
