// No message of the driver or the driver manager shows the password, in whatever form they
// repeat the connection string.
#include <gtest/gtest.h>

#include "converter/password_text.h"

namespace {

struct HideCase {
  const char* Name;  // the case's test name
  const char* Password;
  const char* Text;
  const char* Shown;
};

class HidePasswordTest : public ::testing::TestWithParam<HideCase> {};

TEST_P(HidePasswordTest, ShowsNoPassword) {
  const HideCase& c = GetParam();
  EXPECT_EQ(HidePassword(c.Text, c.Password), c.Shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HidePasswordTest,
    ::testing::Values(
        // The Access driver's answer to a password that holds "DSN".
        HideCase{"DriverAnswerToAPasswordWithDsn", "abcDSNxyz",
                 "Could not find Database parameter in 'UID=admin;PWD=abcDSNxyz;DRIVER=x;DBQ=T.dat'",
                 "Could not find Database parameter in 'UID=admin;PWD=***;DRIVER=x;DBQ=T.dat'"},
        // As written in the connection string: braced, "}" doubled.
        HideCase{"BracedWithBraceDoubled", "a;DSN}x", "in 'UID=admin;PWD={a;DSN}}x};FILEDSN=/d'",
                 "in 'UID=admin;PWD=***;FILEDSN=/d'"},
        // A message cut inside the value.
        HideCase{"MessageCutInsideTheValue", "secretDSN", "parameter in 'UID=admin;PWD=secr",
                 "parameter in 'UID=admin;PWD=***"},
        HideCase{"MessageCutInsideABracedValue", "secret{DSN", "in 'UID=admin;pwd={secret{DS",
                 "in 'UID=admin;pwd=***"},
        // Any other place the password shows up.
        HideCase{"PasswordElsewhereInTheText", "2804417", "file opened with 2804417 as its password",
                 "file opened with *** as its password"},
        HideCase{"BracedFormElsewhereInTheText", "x}y", "value {x}}y} refused",
                 "value *** refused"},
        // A value ends at "'" as well, the password itself is gone before.
        HideCase{"ValueEndsAtAQuote", "it's", "in 'PWD=it's;DBQ=a'", "in 'PWD=***;DBQ=a'"},
        HideCase{"NoPassword", "", "no password here", "no password here"},
        HideCase{"MessageCutAfterTheKey", "p", "PWD=", "PWD=***"}),
    [](const ::testing::TestParamInfo<HideCase>& info) { return std::string(info.param.Name); });

}  // namespace
