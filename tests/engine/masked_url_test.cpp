#include "engine/masked_url.h"

#include <gtest/gtest.h>

namespace heyu {
namespace {

struct MaskRow {
    const char* name;
    const char* url;
    const char* shown;
};

void PrintTo(const MaskRow& row, std::ostream* os) {
    *os << row.name;
}

class MaskedUrlRows : public ::testing::TestWithParam<MaskRow> {};

TEST_P(MaskedUrlRows, HidesThePasswordOnly) {
    EXPECT_EQ(MaskedUrl(QString::fromUtf8(GetParam().url)), QString::fromUtf8(GetParam().shown));
}

INSTANTIATE_TEST_SUITE_P(
    Urls, MaskedUrlRows,
    ::testing::Values(MaskRow{"FtpUserAndPassword", "ftp://user:s3cret@10.0.0.1:2121/pub/p.exe",
                              "ftp://user:****@10.0.0.1:2121/pub/p.exe"},
                      MaskRow{"HttpPasswordWithAtAndColon", "http://u:p@ss:w@h.example/a?x=@1",
                              "http://u:****@h.example/a?x=@1"},
                      MaskRow{"EmptyPassword", "http://u:@h.example/", "http://u:****@h.example/"},
                      MaskRow{"UserOnly", "ftp://user@h.example/p", "ftp://user@h.example/p"},
                      MaskRow{"NoUserPart", "http://h.example:8080/p", "http://h.example:8080/p"},
                      MaskRow{"AtInThePathOnly", "http://h.example/a:b@c", "http://h.example/a:b@c"},
                      MaskRow{"AtInTheQueryOnly", "http://h.example?u=a:b@c", "http://h.example?u=a:b@c"},
                      MaskRow{"NoScheme", "u:p@h.example/p", "u:****@h.example/p"}, MaskRow{"Empty", "", ""}),
    [](const ::testing::TestParamInfo<MaskRow>& info) { return std::string(info.param.name); });

} // namespace
} // namespace heyu
