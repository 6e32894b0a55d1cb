/*
 * Holds what a test needs to stand in for the update service over http or https. A test makes an
 * identity, builds the https server from it, calls Start for a port, and passes that port through
 * LocalAddress to SetServer. The PEM text a client is given as trust anchor must come from the
 * same identity as the server. Registry values are written under HKEY_CURRENT_USER and outlive the
 * call, since nothing here deletes them.
 */
#pragma once
// The update service of the tests: a cpp-httplib server on 127.0.0.1 whose address the program
// reads from "UPDATE_SERVER", plus registry and certificate helpers.

#include "platform/os/Registry.h"
#include "tests/platform/http/TestHttpServer.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace updatetest {

inline constexpr const wchar_t* kSettingsKey = L"SOFTWARE\\Q204-1";
inline constexpr const wchar_t* kUninstallKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Q204-1";

// A failed ASSERT returns from this function only; the calling test goes on unless it checks
// HasFatalFailure.
inline void SetUserText(const wchar_t* keyPath, const wchar_t* value, const std::wstring& text) {
  ASSERT_TRUE(corvane::os::Registry::CreateKey(keyPath).IsOk());
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, keyPath, 0, KEY_ALL_ACCESS, &key));
  // REG_SZ data is sized in bytes with its terminator, so 3 characters take 4 * sizeof(wchar_t).
  const auto bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
  EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), bytes));
  RegCloseKey(key);
}

inline void SetServer(const std::wstring& address) { SetUserText(kSettingsKey, L"UPDATE_SERVER", address); }

inline std::wstring LocalAddress(int port, const wchar_t* scheme = L"http") {
  return std::wstring(scheme) + L"://127.0.0.1:" + std::to_wstring(port) + L"/api/";
}

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
  void operator()(X509* cert) const { X509_free(cert); }
};

// A self-signed certificate for 127.0.0.1 and its PEM text, for a test trust anchor.
struct TestIdentity {
  std::unique_ptr<EVP_PKEY, KeyFree> key;
  std::unique_ptr<X509, CertFree> cert;
  std::string pem;
};

// If the key or the certificate cannot be created, the result comes back early with an empty pem.
inline TestIdentity MakeTestIdentity() {
  TestIdentity s;
  s.key.reset(EVP_EC_gen("P-256"));
  s.cert.reset(X509_new());
  if (!s.key || !s.cert) return s;
  X509* cert = s.cert.get();
  // The field counts from zero: 2 means X.509 v3, which extensions need.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 7);
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
  X509_set_pubkey(cert, s.key.get());
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  // The name is copied, so the CN must already be in it for issuer and subject to match.
  X509_set_issuer_name(cert, name);
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
  if (X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1")) {
    X509_add_ext(cert, san, -1);
    X509_EXTENSION_free(san);
  }
  if (X509_EXTENSION* ca = X509V3_EXT_conf_nid(nullptr, &context, NID_basic_constraints, "critical,CA:TRUE")) {
    X509_add_ext(cert, ca, -1);
    X509_EXTENSION_free(ca);
  }
  // Signing comes last because the signature covers every field and extension set above.
  X509_sign(cert, s.key.get(), EVP_sha256());
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  // data points into the BIO's own buffer, so the text is copied before BIO_free.
  s.pem.assign(data, static_cast<std::size_t>(size));
  BIO_free(bio);
  return s;
}

// An https server with the test identity, serving on its own thread for one test.
class TestHttpsServer {
public:
  explicit TestHttpsServer(const TestIdentity& identity) : m_server(identity.cert.get(), identity.key.get()) {}
  ~TestHttpsServer() {
    // stop makes listen_after_bind return; the join then keeps m_server alive until its thread is
    // done.
    m_server.stop();
    if (m_thread.joinable()) m_thread.join();
  }
  httplib::SSLServer& Server() { return m_server; }
  int Start() {
    // Binding before the thread starts makes the port known here; 0 reports a failed bind or a
    // server not running by the deadline.
    const int port = m_server.bind_to_any_port("127.0.0.1");
    if (port <= 0) return 0;
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    const auto deadline = std::chrono::steady_clock::now() + corvane::http::test::kTestWait;
    while (!m_server.is_running() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    return m_server.is_running() ? port : 0;
  }

private:
  httplib::SSLServer m_server;
  std::thread m_thread;
};

}  // namespace updatetest
