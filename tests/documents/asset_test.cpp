// The image store: ids are the SHA-256 of the bytes, the kind must match the signature, the
// limits hold exactly at their boundaries.
#include <gtest/gtest.h>

#include "commands/asset.hpp"
#include "documents/project_fixture.hpp"
#include "storage/ydoc_limits.hpp"

namespace qh {
namespace {

using Json = nlohmann::ordered_json;

// The signature is also the smallest PNG the store accepts: nothing after these eight bytes is
// checked, as the table of cases below shows.
const std::string png_signature("\x89PNG\r\n\x1a\n", 8);
const std::string jpeg_signature("\xff\xd8\xff", 3);

class ImageStore : public ::testing::Test {
protected:
    // Takes the project's lock for this one call and lets it go on return. The time is passed in,
    // so tests can tell a first write from a later one.
    Result<Json> put(const std::string& mime, const std::string& base64, std::int64_t now = 1000) {
        auto conn = state::lock_project(*project.handle);
        return commands::asset_put_locked(**conn, {test::fixture_project_id, mime, base64}, now);
    }
    Result<Json> load(const std::string& id) {
        auto conn = state::lock_project(*project.handle);
        return commands::asset_load_locked(**conn, id);
    }
    test::ProjectFixture project;
};

TEST(Sha256Hex, KnownDigestsWithLeadingZeros) {
    EXPECT_EQ(commands::sha256_hex(commands::sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(commands::sha256_hex(commands::sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Bytes below 0x10 need their leading zero. The 30 zero bytes in the middle give 60 digits, so
    // the text keeps its full length of 64.
    std::array<std::uint8_t, 32> small {};
    small[0] = 0x0a;
    small[31] = 0x01;
    EXPECT_EQ(commands::sha256_hex(small), "0a" + std::string(60, '0') + "01");
}

TEST_F(ImageStore, TheSameBytesTwiceAreStoredOnceUnderTheirDigest) {
    const std::string png = png_signature + "Bilddaten";
    auto first = put("image/png", storage::encode_base64(png), 1000);
    ASSERT_TRUE(first.ok()) << debug_app_error(first.error());
    EXPECT_EQ((*first)["id"], commands::sha256_hex(commands::sha256(png)));
    // A mark set by hand: if the second put replaced the row instead of leaving it alone, this 77
    // would be lost, as created_at would move from 1000 to 2000.
    project.exec("UPDATE assets SET uploaded_at = 77");
    auto second = put("image/png", storage::encode_base64(png), 2000);
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(*first, *second);
    EXPECT_EQ(project.query_int("SELECT COUNT(*) FROM assets"), 1);
    EXPECT_EQ(project.query_int("SELECT created_at FROM assets"), 1000);
    EXPECT_EQ(project.query_int("SELECT uploaded_at FROM assets"), 77);
    // The size counts the decoded bytes, here 8 + 9 = 17, not the 24 characters of their base64
    // text.
    EXPECT_EQ(project.query_int("SELECT size FROM assets"), static_cast<std::int64_t>(png.size()));

    auto loaded = load((*first)["id"]);
    ASSERT_TRUE(loaded.ok());
    // Comparing the dumps of ordered JSON also fixes the order of the two keys, which comparing
    // parsed values in an unordered type would not show.
    EXPECT_EQ(loaded->dump(), Json({{"mime", "image/png"}, {"data", storage::encode_base64(png)}}).dump());
}

TEST_F(ImageStore, RefusalsInCheckOrder) {
    // The limit counts the whole image, signature included, so the filler is three bytes short of
    // it.
    const std::string max_jpeg = jpeg_signature + std::string(commands::asset_max_bytes - 3, 'j');
    const std::string over_jpeg = max_jpeg + "j";
    // The order of the checks is length of the text, base64, size of the bytes, then kind. 12 MiB
    // encode to 16,777,216 characters; one byte more gives 16,777,220, which still passes the text
    // check and is caught only after decoding, with the other message. 16,777,224 characters are
    // refused before decoding, even when they are not base64. "AB==" is refused because its unused
    // low bits are not zero; "AA==" is the canonical spelling of that byte.
    const struct {
        const char* what;
        std::string mime;
        std::string data;
        const char* message;  // nullptr: accepted
    } cases[] = {
        {"text longer than the limit", "image/jpeg", std::string(16777224, 'A'), "Das Bild ist zu groß (höchstens 12 MB)."},
        {"text too long and not base64", "text/plain", std::string(16777224, '!'), "Das Bild ist zu groß (höchstens 12 MB)."},
        {"white space", "image/jpeg", "/9j/ AA==", "Das Bild ist nicht gültig kodiert."},
        {"non-canonical padding", "image/jpeg", "/9j/AB==", "Das Bild ist nicht gültig kodiert."},
        {"empty", "image/jpeg", "", "Das Bild ist leer oder zu groß (höchstens 12 MB)."},
        {"12 MiB + 1 byte", "image/jpeg", storage::encode_base64(over_jpeg), "Das Bild ist leer oder zu groß (höchstens 12 MB)."},
        {"12 MiB exactly", "image/jpeg", storage::encode_base64(max_jpeg), nullptr},
        {"jpeg of three bytes", "image/jpeg", storage::encode_base64(jpeg_signature), nullptr},
        {"jpeg of two bytes", "image/jpeg", storage::encode_base64(jpeg_signature.substr(0, 2)),
         "Nur JPEG- und PNG-Bilder werden gespeichert."},
        {"png sent as jpeg", "image/jpeg", storage::encode_base64(png_signature + "x"), "Nur JPEG- und PNG-Bilder werden gespeichert."},
        {"jpeg sent as png", "image/png", storage::encode_base64(jpeg_signature + "xxxxx"), "Nur JPEG- und PNG-Bilder werden gespeichert."},
        {"mime in upper case", "IMAGE/PNG", storage::encode_base64(png_signature), "Nur JPEG- und PNG-Bilder werden gespeichert."},
        {"mime with parameters", "image/png; q=1", storage::encode_base64(png_signature), "Nur JPEG- und PNG-Bilder werden gespeichert."},
        {"gif", "image/gif", storage::encode_base64("GIF89a"), "Nur JPEG- und PNG-Bilder werden gespeichert."},
        {"png of eight bytes", "image/png", storage::encode_base64(png_signature), nullptr},
    };
    int accepted = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto result = put(c.mime, c.data);
        if (!c.message) {
            EXPECT_TRUE(result.ok()) << debug_app_error(result.error());
            ++accepted;
            continue;
        }
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), AppError::invalid_input(c.message));
    }
    // The accepted images all differ, so none is merged with another and each adds one row. An
    // equal count shows that the refusals stored nothing.
    EXPECT_EQ(project.query_int("SELECT COUNT(*) FROM assets"), accepted);
}

TEST_F(ImageStore, LoadChecksTheIdAndTheProject) {
    const std::string upper = std::string(64, 'A');
    const std::string missing = std::string(64, 'a');
    const std::string long_id = std::string(80, 'b');
    // An id is exactly 64 lower-case hex digits. The message repeats at most 64 characters of a
    // bad one, so 80 letters come back as 64. A well-formed id without a row is "not found", a
    // different kind of error.
    const struct {
        std::string id;
        AppError error;
    } cases[] = {
        {upper, AppError::invalid_input("Ungültige Bild-ID: " + upper)},
        {std::string(63, 'a'), AppError::invalid_input("Ungültige Bild-ID: " + std::string(63, 'a'))},
        {long_id, AppError::invalid_input("Ungültige Bild-ID: " + std::string(64, 'b'))},
        {std::string(64, 'g'), AppError::invalid_input("Ungültige Bild-ID: " + std::string(64, 'g'))},
        {missing, AppError::not_found("Das Bild gibt es in diesem Projekt nicht.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        auto result = load(c.id);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), c.error);
    }
    // An image stored only in another project file is not found here.
    test::ProjectFixture other;
    // Both files carry the same project id, so the id in the input cannot tell them apart; only
    // the connection decides which file is searched.
    auto conn = state::lock_project(*other.handle);
    const std::string png = png_signature + "anderes";
    auto id = commands::asset_put_locked(**conn, {test::fixture_project_id, "image/png", storage::encode_base64(png)}, 1);
    ASSERT_TRUE(id.ok());
    EXPECT_EQ(load((*id)["id"]).error().kind(), ErrorKind::NotFound);
}

TEST_F(ImageStore, DataOfAnotherStorageClassIsADatabaseError) {
    const std::string id(64, 'c');
    // The id is well-formed and the row exists, so the load gets as far as reading the data. There
    // it finds text where it needs a blob, and reports a storage error instead of passing the text
    // on as an image.
    project.exec("INSERT INTO assets (id, mime, size, data, created_at) VALUES ('" + id + "', 'image/png', 1, 'text', 1)");
    auto result = load(id);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind(), ErrorKind::Storage);
}

}  // namespace
}  // namespace qh
