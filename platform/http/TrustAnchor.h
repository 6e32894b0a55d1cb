#pragma once
// A trust anchor that tests put in place of the system's certificate store, so an https
// exchange with a loopback server holding a test certificate is checked like any other. Empty
// (the default) means the system's store. Any thread.

#include <string>

namespace corvane::http {

// PEM text of one or more certificates; "" restores the system's store.
void SetTestTrustAnchor(std::string pem);
std::string TestTrustAnchor();

}  // namespace corvane::http
