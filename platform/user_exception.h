// CUserException: ends an operation whose cause the user has already been
// told about (a refused field value), so that nothing reports it again.
#pragma once

#include <exception>

namespace tarvex {

class CUserException : public std::exception {
public:
    const char* what() const noexcept override { return "operation stopped after a message to the user"; }
};

} // namespace tarvex
