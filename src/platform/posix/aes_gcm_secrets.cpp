#include "platform/posix/aes_gcm_secrets.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/base64.h"
#include "platform/program_environment.h"

namespace platform {
namespace {

constexpr std::size_t kKeySize = 32;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;

struct CipherContextDeleter {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

std::string random_bytes(std::size_t count) {
  std::string bytes(count, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1) {
    throw SecretError("no random bytes available for secret protection");
  }
  return bytes;
}

// A key that others can read protects nothing from them.
void refuse_if_exposed(int fd, const std::filesystem::path& path) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    throw SecretError("cannot examine the secret key file " + path.string() + ": " + std::strerror(errno));
  }
  if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    throw SecretKeyExposed("the secret key file " + path.string() +
                           " can be read or changed by other users; make it private with: chmod 600 '" +
                           path.string() + "'");
  }
}

std::optional<std::string> read_key_file(const std::filesystem::path& path) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (fd.get() < 0) {
    if (errno == ENOENT) return std::nullopt;
    throw SecretError("cannot open the secret key file " + path.string() + ": " + std::strerror(errno));
  }
  refuse_if_exposed(fd.get(), path);
  std::string key(kKeySize + 1, '\0');
  std::size_t got = 0;
  while (got < key.size()) {
    const ssize_t n = ::read(fd.get(), key.data() + got, key.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw SecretError("cannot read the secret key file " + path.string());
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got != kKeySize) {
    OPENSSL_cleanse(key.data(), key.size());
    throw SecretError("the secret key file " + path.string() + " is damaged");
  }
  key.resize(kKeySize);
  return key;
}

void write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw SecretError("cannot write the secret key file");
    done += static_cast<std::size_t>(n);
  }
}

// Writes a new key to a private temporary file and links it into place, so
// the key file never exists half-written or with wider permissions, and a
// process that loses a creation race uses the winner's key.
void create_key_file(const std::filesystem::path& path) {
  std::error_code ec;
  const auto dir = path.parent_path();
  if (!dir.empty() && !std::filesystem::exists(dir, ec)) {
    std::filesystem::create_directories(dir, ec);
    if (ec) throw SecretError("cannot create the folder " + dir.string() + ": " + ec.message());
    ::chmod(dir.c_str(), 0700);
  }
  std::string suffix;
  for (unsigned char c : random_bytes(6)) suffix += "0123456789abcdef"[c % 16];
  const auto temp = path.string() + "." + std::to_string(::getpid()) + "-" + suffix + ".tmp";
  {
    FileDescriptor fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (fd.get() < 0) {
      throw SecretError("cannot create the secret key file " + path.string() + ": " + std::strerror(errno));
    }
    std::string key = random_bytes(kKeySize);
    try {
      write_all(fd.get(), key);
    } catch (...) {
      OPENSSL_cleanse(key.data(), key.size());
      ::unlink(temp.c_str());
      throw;
    }
    OPENSSL_cleanse(key.data(), key.size());
    ::fsync(fd.get());
  }
  const int linked = ::link(temp.c_str(), path.c_str());
  const int link_error = errno;
  ::unlink(temp.c_str());
  if (linked != 0 && link_error != EEXIST) {
    throw SecretError("cannot create the secret key file " + path.string() + ": " + std::strerror(link_error));
  }
}

}  // namespace

AesGcmSecrets::AesGcmSecrets(std::filesystem::path key_file) : key_file_(std::move(key_file)) {}

AesGcmSecrets::~AesGcmSecrets() {
  if (key_) OPENSSL_cleanse(key_->data(), key_->size());
}

std::filesystem::path AesGcmSecrets::default_key_file() {
  std::filesystem::path base;
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/') {
    base = config;
  } else {
    base = home_folder() / ".config";
  }
  return base / "kesu-agent" / "secret.key";
}

const std::string& AesGcmSecrets::key(bool create) {
  if (key_) return *key_;
  if (key_file_.empty()) key_file_ = default_key_file();
  auto loaded = read_key_file(key_file_);
  if (!loaded && create) {
    create_key_file(key_file_);
    loaded = read_key_file(key_file_);
  }
  if (!loaded) throw SecretError("the secret key file " + key_file_.string() + " is missing");
  key_ = std::move(loaded);
  return *key_;
}

bool AesGcmSecrets::is_protected(std::string_view stored) const { return stored.starts_with(kAesGcmMark); }

std::string AesGcmSecrets::protect(std::string_view plain) {
  std::lock_guard lock(mutex_);
  const std::string& k = key(true);
  const std::string nonce = random_bytes(kNonceSize);
  CipherContext ctx(EVP_CIPHER_CTX_new());
  std::string sealed = nonce;
  sealed.resize(kNonceSize + plain.size() + kTagSize);
  auto* out = reinterpret_cast<unsigned char*>(sealed.data()) + kNonceSize;
  int written = 0;
  int final_written = 0;
  const auto* aad = reinterpret_cast<const unsigned char*>(kAesGcmMark.data());
  const bool ok =
      ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(k.data()),
                         reinterpret_cast<const unsigned char*>(nonce.data())) == 1 &&
      EVP_EncryptUpdate(ctx.get(), nullptr, &written, aad, static_cast<int>(kAesGcmMark.size())) == 1 &&
      EVP_EncryptUpdate(ctx.get(), out, &written, reinterpret_cast<const unsigned char*>(plain.data()),
                        static_cast<int>(plain.size())) == 1 &&
      EVP_EncryptFinal_ex(ctx.get(), out + written, &final_written) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, out + plain.size()) == 1;
  if (!ok) throw SecretError("secret protection failed");
  std::string stored(kAesGcmMark);
  stored += base64::encode(sealed);
  OPENSSL_cleanse(sealed.data(), sealed.size());
  return stored;
}

std::string AesGcmSecrets::unprotect(std::string_view stored) {
  if (!is_protected(stored)) return std::string(stored);
  const auto sealed = base64::decode(stored.substr(kAesGcmMark.size()));
  if (!sealed || sealed->size() < kNonceSize + kTagSize) {
    throw SecretError("the protected value is damaged");
  }
  std::lock_guard lock(mutex_);
  const std::string& k = key(false);
  const std::size_t body = sealed->size() - kNonceSize - kTagSize;
  const auto* nonce = reinterpret_cast<const unsigned char*>(sealed->data());
  const auto* cipher = nonce + kNonceSize;
  std::string tag = sealed->substr(kNonceSize + body);
  std::string plain(body, '\0');
  auto* out = reinterpret_cast<unsigned char*>(plain.data());
  int written = 0;
  int final_written = 0;
  CipherContext ctx(EVP_CIPHER_CTX_new());
  const auto* aad = reinterpret_cast<const unsigned char*>(kAesGcmMark.data());
  const bool ok =
      ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(k.data()), nonce) == 1 &&
      EVP_DecryptUpdate(ctx.get(), nullptr, &written, aad, static_cast<int>(kAesGcmMark.size())) == 1 &&
      EVP_DecryptUpdate(ctx.get(), out, &written, cipher, static_cast<int>(body)) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) == 1 &&
      EVP_DecryptFinal_ex(ctx.get(), out + written, &final_written) == 1;
  if (!ok) {
    OPENSSL_cleanse(plain.data(), plain.size());
    throw SecretError("the protected value cannot be opened with this user's key");
  }
  return plain;
}

}  // namespace platform
