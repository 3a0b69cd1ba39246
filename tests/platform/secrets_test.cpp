/*
 * Checks base64 coding and the store that turns secrets into marked, encrypted text with a key
 * kept in a file. The first protect creates the key file, and later calls and other instances read
 * it; unprotect passes unmarked text through and opens marked text with that key. Each of these
 * tests works in its own empty folder, so the key starts out absent and can be shared, exposed,
 * damaged or left missing on purpose. The default key path depends on environment variables, which
 * are set for a scope and then put back.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/base64.h"
#include "platform/posix/aes_gcm_secrets.h"

namespace fs = std::filesystem;
using platform::AesGcmSecrets;
using platform::SecretError;

namespace {

class TempFolder {
 public:
  TempFolder() {
    std::random_device rd;
    path_ = fs::temp_directory_path() / ("kesu-secrets-test-" + std::to_string(rd()));
    fs::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Sets a variable for a scope, or removes it when given nullopt; an empty string is a value and
// differs from removal. The environment belongs to the whole process, so it must not be changed
// while other threads read it.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    // Copied before the change, because setenv may invalidate the text getenv points to.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the callers here pass literals.
  const char* name_;
  // Empty when the variable was not set before, in which case the destructor removes it instead of
  // leaving an empty value.
  std::optional<std::string> old_;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

unsigned mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0);
  // Drops the file type and keeps the nine permission bits. If stat fails, the zeroed struct gives
  // 0 and the failed check above is on record.
  return info.st_mode & 0777;
}

}  // namespace

TEST(Base64, EncodesAndDecodesEveryTailLength) {
  // One byte left over gives two characters and "==", two give three and "=", none gives no
  // padding. The last case needs its explicit length, as the literal starts with a zero byte.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
      {std::string("\0\xff\x10", 3), "AP8Q"}};
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(platform::base64::encode(bytes), text);
    EXPECT_EQ(platform::base64::decode(text), bytes) << text;
  }
  // Padding cut short, a lone data character, data after the padding, a character outside the
  // alphabet, and padding at the start or in the middle. Each is refused as a whole, not decoded
  // in part.
  for (const char* bad : {"Zg=", "Z===", "Zg==Zg==", "Zm9*", "=Zm9", "Zm=v"}) {
    EXPECT_FALSE(platform::base64::decode(bad).has_value()) << bad;
  }
}

TEST(AesGcmSecrets, RoundTripsAnyTextAndHidesIt) {
  TempFolder folder;
  AesGcmSecrets secrets(folder.path() / "key");
  const std::vector<std::string> plains = {"", "token-abc", "注册码 ✓ 😀", std::string(5000, 'x'),
                                           std::string("nul\0inside", 10)};
  for (const auto& plain : plains) {
    const std::string stored = secrets.protect(plain);
    EXPECT_TRUE(stored.starts_with("kesu-aesgcm:v1:"));
    EXPECT_TRUE(secrets.is_protected(stored));
    // An empty text is found in any string, so only the longer ones can show that the secret is
    // hidden.
    if (plain.size() > 3) EXPECT_EQ(stored.find(plain), std::string::npos);
    EXPECT_EQ(secrets.unprotect(stored), plain);
  }
  // A fresh nonce each time: the same secret never gives the same text.
  EXPECT_NE(secrets.protect("same"), secrets.protect("same"));
}

TEST(AesGcmSecrets, UnmarkedValuesAreEarlierPlainSecrets) {
  TempFolder folder;
  AesGcmSecrets secrets(folder.path() / "key");
  // Near misses of the marker: another version, and a blank before the right one. The comparison
  // is exact from the first character, so each counts as plain and comes back unchanged.
  for (const std::string plain : {"", "plain-token", "kesu-aesgcm:v0:abc", " kesu-aesgcm:v1:"}) {
    EXPECT_FALSE(secrets.is_protected(plain));
    EXPECT_EQ(secrets.unprotect(plain), plain);
  }
  // Reading plain values never needs (or creates) the key.
  EXPECT_FALSE(fs::exists(folder.path() / "key"));
}

TEST(AesGcmSecrets, KeyFileIsPrivateAndSharedByLaterInstances) {
  TempFolder folder;
  // Two of these folders do not exist yet; the first protect has to create them along with the
  // key.
  const fs::path key_file = folder.path() / "nested" / "kesu-agent" / "secret.key";
  const std::string stored = AesGcmSecrets(key_file).protect("token");
  ASSERT_TRUE(fs::exists(key_file));
  EXPECT_EQ(mode_of(key_file), 0600u);
  EXPECT_EQ(mode_of(key_file.parent_path()), 0700u);
  // 32 bytes is the key length of AES-256.
  EXPECT_EQ(read_file(key_file).size(), 32u);
  EXPECT_EQ(AesGcmSecrets(key_file).unprotect(stored), "token");
  // No leftover temporary files beside the key.
  EXPECT_EQ(std::distance(fs::directory_iterator(key_file.parent_path()), fs::directory_iterator()), 1);
}

TEST(AesGcmSecrets, AKeyFileOthersCanReadIsRefusedWithItsFix) {
  TempFolder folder;
  const fs::path key_file = folder.path() / "key";
  const std::string stored = AesGcmSecrets(key_file).protect("token");
  for (const fs::perms opened : {fs::perms::group_read, fs::perms::others_read, fs::perms::group_write}) {
    // Replaces the whole mode, so each round has exactly one bit too many: 0640, 0604 and 0620.
    fs::permissions(key_file, fs::perms::owner_read | fs::perms::owner_write | opened, fs::perm_options::replace);
    // Both directions must refuse, each with a new instance that has not read the key before.
    for (int use = 0; use < 2; ++use) {
      try {
        AesGcmSecrets secrets(key_file);
        use == 0 ? secrets.unprotect(stored) : secrets.protect("x");
        ADD_FAILURE() << "a key open to others was used";
      } catch (const platform::SecretKeyExposed& e) {
        EXPECT_NE(std::string(e.what()).find("chmod 600 '" + key_file.string() + "'"), std::string::npos) << e.what();
      }
    }
  }
  fs::permissions(key_file, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
  // With the mode put right the old value opens again, so none of the refusals had rewritten the
  // key.
  EXPECT_EQ(AesGcmSecrets(key_file).unprotect(stored), "token") << "the key itself was left alone";
}

TEST(AesGcmSecrets, ValuesThatCannotBeOpenedFailWithoutLeakingOrDamaging) {
  TempFolder folder;
  const fs::path key_file = folder.path() / "key";
  AesGcmSecrets secrets(key_file);
  const std::string stored = secrets.protect("secret-token-value");
  const std::string body = stored.substr(std::string("kesu-aesgcm:v1:").size());

  std::string flipped = *platform::base64::decode(body);
  // The changed text is still valid base64 of the same length, so only the authentication of GCM
  // can notice the flipped bit.
  flipped[flipped.size() / 2] ^= 0x01;
  const std::vector<std::string> broken = {
      "kesu-aesgcm:v1:" + platform::base64::encode(flipped),   // tampered ciphertext
      "kesu-aesgcm:v1:" + body.substr(0, 16),                   // truncated
      "kesu-aesgcm:v1:not base64!",                             // garbage
      "kesu-aesgcm:v1:",                                        // empty
  };
  for (const auto& value : broken) {
    try {
      secrets.unprotect(value);
      ADD_FAILURE() << "opened " << value;
    } catch (const SecretError& e) {
      // The error may end up in a log, so it must not carry the secret.
      EXPECT_EQ(std::string(e.what()).find("secret-token-value"), std::string::npos);
    }
  }

  // Another user's key (another key file) cannot open it.
  EXPECT_THROW(AesGcmSecrets(folder.path() / "other-key").unprotect(stored), SecretError);
  // A missing key is reported, not silently replaced by a new one.
  EXPECT_THROW(AesGcmSecrets(folder.path() / "missing").unprotect(stored), SecretError);
  EXPECT_FALSE(fs::exists(folder.path() / "missing"));

  // A damaged key file is left as it is for the operator to look at.
  std::ofstream(folder.path() / "short-key") << "too short";
  // Nine bytes are no key. Replacing the file would make each value stored under the real key
  // unreadable.
  EXPECT_THROW(AesGcmSecrets(folder.path() / "short-key").protect("x"), SecretError);
  EXPECT_EQ(read_file(folder.path() / "short-key"), "too short");

  // The failed attempts left the instance and its key usable.
  EXPECT_EQ(secrets.unprotect(stored), "secret-token-value");
}

TEST(AesGcmSecrets, ConcurrentFirstUsersAgreeOnOneKey) {
  TempFolder folder;
  const fs::path key_file = folder.path() / "kesu-agent" / "secret.key";
  constexpr int kUsers = 8;
  // Sized beforehand, so each thread writes an element of its own and no lock is needed.
  std::vector<std::string> stored(kUsers);
  std::vector<std::thread> threads;
  for (int i = 0; i < kUsers; ++i) {
    // The index is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([&, i] { stored[i] = AesGcmSecrets(key_file).protect("v" + std::to_string(i)); });
  }
  for (auto& t : threads) t.join();
  AesGcmSecrets reader(key_file);
  // One key has to open all eight values. Had two threads each kept a key of their own, the values
  // of the one whose file was replaced would fail here.
  for (int i = 0; i < kUsers; ++i) EXPECT_EQ(reader.unprotect(stored[i]), "v" + std::to_string(i));
}

TEST(AesGcmSecrets, DefaultKeyFileFollowsXdgConfigHomeThenHome) {
  {
    ScopedEnv config("XDG_CONFIG_HOME", "/somewhere/config");
    EXPECT_EQ(AesGcmSecrets::default_key_file(), fs::path("/somewhere/config/kesu-agent/secret.key"));
  }
  ScopedEnv home("HOME", "/home/someone");
  // Unset, empty and relative settings all count as no setting and lead to .config under HOME.
  for (std::optional<std::string> config : {std::optional<std::string>(), std::optional<std::string>(""),
                                            std::optional<std::string>("relative/dir")}) {
    ScopedEnv env("XDG_CONFIG_HOME", config);
    EXPECT_EQ(AesGcmSecrets::default_key_file(), fs::path("/home/someone/.config/kesu-agent/secret.key"));
  }
}
