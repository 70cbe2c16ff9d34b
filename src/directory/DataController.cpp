/*
 * Holds the country list from one synchronous load, made in the constructor through the stored
 * loader, so a test's loader also serves every later reload.
 */
#include "directory/DataController.h"

#include "directory/Country.h"
#include "directory/DirectoryListParser.h"
#include "directory/DirectoryService.h"

DataController::DataController(platform::URLLoader::SynchronousLoad load) : load_(std::move(load)) {
    createDemoData();
}

void DataController::createDemoData() {
    parseXMLFileAtURL(DirectoryService::countriesAddress());
}

void DataController::parseXMLFileAtURL(const std::string& address) {
    list_.clear();
    DirectoryListParser::Targets targets;
    targets.countries = &list_;
    alert_ = DirectoryListParser::loadAndParse(address, targets, DirectoryAlert::longWording(), load_);
}
