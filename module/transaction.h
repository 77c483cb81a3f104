// transaction.h: one transaction, from the host's request to the result JSON.
#pragma once

#include <string>

// Runs the whole pipeline for one call and answers the result code ("0000", "-1" ... "-6");
// `resultJson` receives the result in the module's text form (ANSI code page).
std::string RunTransaction(const char* url, const char* request, std::string& resultJson);
