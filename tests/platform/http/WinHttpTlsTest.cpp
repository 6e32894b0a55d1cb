/*
 * Checks that a TLS server with an untrusted certificate makes the send itself fail, before a
 * request reaches the handler. The test makes a key and certificate in memory, serves them on a
 * loopback port from a second thread, and sends one secure GET.
 */
#include "TestHttpServer.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include <memory>

namespace corvane::http::test {
namespace {

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
  void operator()(X509* cert) const { X509_free(cert); }
};

// A self-signed certificate for 127.0.0.1 that no trust store knows.
struct SelfSigned {
  std::unique_ptr<EVP_PKEY, KeyFree> key;
  std::unique_ptr<X509, CertFree> cert;
};

// Either pointer may be null if OpenSSL fails to create it, so the caller checks both before use.
SelfSigned MakeSelfSigned() {
  SelfSigned s;
  s.key.reset(EVP_EC_gen("P-256"));
  s.cert.reset(X509_new());
  if (!s.key || !s.cert) return s;
  X509* cert = s.cert.get();
  // The field counts from zero: 2 means an X.509 version 3 certificate.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  // Valid from an hour ago to an hour ahead, so the dates are no reason to refuse it.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
  X509_set_pubkey(cert, s.key.get());
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  X509_set_issuer_name(cert, name);
  // Signing comes last because the signature covers all the fields set above.
  X509_sign(cert, s.key.get(), EVP_sha256());
  return s;
}

TEST(WinHttpTls, UntrustedCertificateFailsTheSend) {
  SelfSigned identity = MakeSelfSigned();
  ASSERT_TRUE(identity.key && identity.cert);
  httplib::SSLServer server(identity.cert.get(), identity.key.get());
  ASSERT_TRUE(server.is_valid());
  std::atomic<bool> served{false};
  server.Get("/api/updates", [&](const httplib::Request&, httplib::Response& res) {
    served = true;
    res.set_content("secret", "text/plain");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread thread([&] { server.listen_after_bind(); });
  const auto deadline = std::chrono::steady_clock::now() + kTestWait;
  while (!server.is_running() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();

  // Only EXPECT checks from here to the join: an ASSERT would return with the thread still
  // joinable, and its destructor would end the process.
  Exchange x(port, L"GET", L"/api/updates", WINHTTP_FLAG_SECURE);
  EXPECT_FALSE(WinHttpSendRequest(x.request, nullptr, 0, nullptr, 0, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_WINHTTP_SECURE_FAILURE);
  EXPECT_FALSE(served.load());
  server.stop();
  thread.join();
}

}  // namespace
}  // namespace corvane::http::test
