#pragma once
// The fixed text the player's chat panel shows: the chat instructions and the radio-code list.
#include <string>

const std::string& chatReferenceText();
