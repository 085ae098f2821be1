// The games these tests start keep the endings they reach in a folder of this test run,
// never in the collection of the user who runs the tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class StateHome : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string path = ::testing::TempDir() + "cooldad_test_state_XXXXXX";
    ASSERT_NE(mkdtemp(path.data()), nullptr);
    path_ = path;
    setenv("XDG_STATE_HOME", path_.c_str(), 1);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

 private:
  std::string path_;
};

[[maybe_unused]] const ::testing::Environment* const kStateHome =
    ::testing::AddGlobalTestEnvironment(new StateHome);

}  // namespace
