#include "archive/CodePages.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>

namespace unzip32 {

namespace {

enum class Script { Latin, Cyrillic, Greek, Cjk };

struct PageInfo {
  CodePage page;
  const char *iconvName;  // as glibc's iconv knows it
  Script script;
};

constexpr std::array<PageInfo, 12> kPages = {{
    {CodePage::Cp437, "CP437", Script::Latin},
    {CodePage::Cp850, "CP850", Script::Latin},
    {CodePage::Cp852, "CP852", Script::Latin},
    {CodePage::Cp866, "CP866", Script::Cyrillic},
    {CodePage::Cp1251, "CP1251", Script::Cyrillic},
    {CodePage::Koi8R, "KOI8-R", Script::Cyrillic},
    {CodePage::Cp1253, "CP1253", Script::Greek},
    {CodePage::Cp737, "CP737", Script::Greek},
    {CodePage::ShiftJis, "CP932", Script::Cjk},
    {CodePage::Gbk, "GB18030", Script::Cjk},
    {CodePage::Big5, "CP950", Script::Cjk},
    {CodePage::Cp949, "CP949", Script::Cjk},
}};

const PageInfo &infoOf(CodePage page) {
  return kPages[static_cast<size_t>(page)];
}

// One iconv conversion from a code page, closed when it goes.
class Converter {
 public:
  Converter(CodePage page, const char *to) : cd_(iconv_open(to, infoOf(page).iconvName)) {}
  ~Converter() {
    if (usable()) iconv_close(cd_);
  }
  Converter(const Converter &) = delete;
  Converter &operator=(const Converter &) = delete;

  bool usable() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // The converted bytes; nullopt when the input holds a sequence the code page lacks.
  std::optional<std::string> convert(std::string_view text) {
    if (!usable()) return std::nullopt;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    std::string out(text.size() * 4 + 8, '\0');
    char *in = const_cast<char *>(text.data());
    size_t inLeft = text.size();
    char *next = out.data();
    size_t outLeft = out.size();
    if (iconv(cd_, &in, &inLeft, &next, &outLeft) == static_cast<size_t>(-1)) return std::nullopt;
    if (iconv(cd_, nullptr, nullptr, &next, &outLeft) == static_cast<size_t>(-1))
      return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
  }

 private:
  iconv_t cd_;
};

std::u32string toCodePoints(const std::string &utf32le) {
  std::u32string points;
  for (size_t i = 0; i + 4 <= utf32le.size(); i += 4) {
    auto byte = [&](size_t k) {
      return static_cast<char32_t>(static_cast<uint8_t>(utf32le[i + k]));
    };
    points += byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
  }
  return points;
}

// --- What a character is -------------------------------------------------

struct Letter {
  Script script;
  bool upper;
  bool vowel;
  bool accented;  // a Greek tonos: one at most per word
  double weight;  // 1 for the letters of everyday words, less for rare ones
};

constexpr std::u32string_view kCommonLatin =
    U"àáâäãåæçèéêëìíîïñòóôöõøùúûüýÿßœčďěňřšťůžąćęłńśźżőűľĺŕ"
    U"ÀÁÂÄÃÅÆÇÈÉÊËÌÍÎÏÑÒÓÔÖÕØÙÚÛÜÝŒČĎĚŇŘŠŤŮŽĄĆĘŁŃŚŹŻŐŰĽĹŔ";
constexpr std::u32string_view kCyrillicVowels = U"аеиоуыэюяёіїєАЕИОУЫЭЮЯЁІЇЄ";
constexpr std::u32string_view kGreekVowels = U"αεηιουωΑΕΗΙΟΥΩάέήίόύώΆΈΉΊΌΎΏϊϋΪΫΐΰ";
constexpr std::u32string_view kGreekTonos = U"άέήίόύώΆΈΉΊΌΎΏΐΰ";

bool has(std::u32string_view set, char32_t c) {
  return set.find(c) != std::u32string_view::npos;
}

bool latinUpper(char32_t c) {
  if (c < 0x100) return c >= 0xC0 && c <= 0xDE && c != 0xD7;
  if (c <= 0x137) return c % 2 == 0;
  if (c <= 0x148) return c % 2 == 1;
  if (c <= 0x177) return c % 2 == 0;
  return c == 0x178 || (c <= 0x17E && c % 2 == 1);
}

std::optional<Letter> letterOf(char32_t c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
    return Letter{Script::Latin, c <= 'Z', false, false, 0};
  if ((c >= 0xC0 && c <= 0x17F && c != 0xD7 && c != 0xF7))
    return Letter{Script::Latin, latinUpper(c), false, false, has(kCommonLatin, c) ? 1.0 : 0.5};
  if (c >= 0x386 && c <= 0x3CE && c != 0x387 && c != 0x38B && c != 0x38D && c != 0x3A2) {
    const bool upper = c <= 0x3AB;
    return Letter{Script::Greek, upper, has(kGreekVowels, c), has(kGreekTonos, c), 1.0};
  }
  if ((c >= 0x400 && c <= 0x45F) || c == 0x490 || c == 0x491) {
    const bool upper = c < 0x430 || c == 0x490;
    const bool russian = (c >= 0x410 && c <= 0x44F) || c == 0x401 || c == 0x451;
    const bool ukrainian = has(U"іїєґІЇЄҐ", c);
    return Letter{Script::Cyrillic, upper, has(kCyrillicVowels, c), false,
                  russian || ukrainian ? 1.0 : 0.5};
  }
  return std::nullopt;
}

// Marks found in names people type, worth nothing either way: the number
// sign of Russian keyboards, dashes and quotes word processors make.
bool neutralMark(char32_t c) {
  return c == 0x2116 || c == 0x2013 || c == 0x2014 || c == 0x2018 || c == 0x2019 || c == 0x201C ||
         c == 0x201D;
}

// --- Scoring a reading ---------------------------------------------------

// How much a reading of the names looks like text. `clean` is false when it
// holds a character no one puts in a file name (box drawing, control
// characters, math): such a reading never replaces code page 437.
struct Score {
  double points = 0;
  bool clean = true;
};

constexpr double kSymbol = -2;
constexpr double kForeignScript = -1;
constexpr double kCaseInsideWord = -2;
constexpr double kNoVowel = -2;
constexpr double kTwoAccents = -2;
// A page's letters read in table order (a test of every byte), not a word.
constexpr double kAlphabetRun = -4;

// A word of an alphabet: case only at its start (or all capitals), vowels
// among its letters of the script, one tonos in Greek.
void scoreWord(const std::u32string &word, Script script, Score &score) {
  size_t letters = 0;
  size_t vowels = 0;
  size_t accents = 0;
  bool nonAscii = false;
  size_t alphabetRun = 1;  // letters in a row that follow each other in the alphabet
  for (size_t i = 0; i < word.size(); ++i) {
    alphabetRun = i > 0 && word[i] == word[i - 1] + 1 ? alphabetRun + 1 : 1;
    if (alphabetRun == 4 && word[i] >= 0x80) score.points += kAlphabetRun;
    const Letter letter = *letterOf(word[i]);
    const bool thisAscii = word[i] < 0x80;
    if (i > 0) {
      const Letter before = *letterOf(word[i - 1]);
      const bool beforeAscii = word[i - 1] < 0x80;
      if ((!thisAscii || !beforeAscii) && letter.upper && !before.upper)
        score.points += kCaseInsideWord;
      if ((!thisAscii || !beforeAscii) && letter.script != before.script)
        score.points += kForeignScript;
    }
    if (thisAscii) continue;
    nonAscii = true;
    score.points += letter.script == script ? letter.weight : kForeignScript;
    if (letter.script == script) ++letters;
    if (letter.vowel) ++vowels;
    if (letter.accented) ++accents;
  }
  if (!nonAscii || script == Script::Latin) return;
  // Russian and Greek words are two-fifths vowels; a run of capitals in
  // alphabet order, as another page's letters may read, is not.
  if ((letters >= 3 && vowels == 0) || (letters >= 5 && vowels * 5 < letters))
    score.points += kNoVowel;
  if (accents > 1) score.points += kTwoAccents;
}

void scoreAlphabetic(const std::u32string &points, Script script, Score &score) {
  std::u32string word;
  for (const char32_t c : points) {
    if (letterOf(c)) {
      word += c;
      continue;
    }
    if (!word.empty()) scoreWord(word, script, score);
    word.clear();
    if (c >= 0x80 && !neutralMark(c)) {
      score.points += kSymbol;
      score.clean = false;
    }
  }
  if (!word.empty()) scoreWord(word, script, score);
}

// Characters that are everyday in names of each language, beyond what the
// code page's own order says.
constexpr std::u32string_view kCommonSimplified =
    U"的一是不了人我在有他这中大来上国个到说们为子和你地出道也时年得就那要下以生会自着去之过家学对"
    U"可她里后小么"
    U"心多天而能好都然没日于起还发成事只作当想看文无开手十用主行方又如前所本见经头面公同三已老从动"
    U"两长知民样现分"
    U"将外但身些与高意进把法此实回二理美点月明其种声全工己话儿者向情部正名定女问力机给等几很业最间"
    U"新什打便位因重"
    U"被走电四第门相次东政海口使教西再平真听世气信北少关并内加化由却代军产入先山五太水万市眼体别处"
    U"总才场师书比住"
    U"员九笑性通目华报立马命张活难神数件安表原车白应路期叫死常提感金何更反合放做系计或司利受光王果"
    U"亲界及今京务制"
    U"解各任至清物台象记边共风战干接它许八特觉望直服毛林题建南度统色字请交爱让认算论百吃义科怎元社"
    U"术结六功指思非"
    U"流每青管夫连远资队跟带花快条院变联言权往展该领传近留红治决周保达办运武半候七必城父强步完革深"
    U"区即求品士转量"
    U"空甚众技轻程告江语英基派满式李息写呢识极令黄德收脸钱党倒未持取设始版双历越史商千片容研像找友"
    U"孩站广改议形委"
    U"早房音火际则首单据导影失拿网香似斯专石若兵弟谁校读志飞观争究包组造落视济喜离虽坏兴切照夹项划"
    U"录料档图库备份"
    U"压缩软测试册单价格";
constexpr std::u32string_view kCommonTraditional =
    U"的一是不了人我在有他這中大來上國個到說們為子和你地出道也時年得就那要下以生會自著去之過家學對"
    U"可她裡後小麼"
    U"心多天而能好都然沒日於起還發成事只作當想看文無開手十用主行方又如前所本見經頭面公同三已老從動"
    U"兩長知民樣現分"
    U"將外但身些與高意進把法此實回二理美點月明其種聲全工己話兒者向情部正名定女問力機給等幾很業最間"
    U"新什打便位因重"
    U"被走電四第門相次東政海口使教西再平真聽世氣信北少關並內加化由卻代軍產入先山五太水萬市眼體別處"
    U"總才場師書比住"
    U"員九笑性通目華報立馬命張活難神數件安表原車白應路期叫死常提感金何更反合放做系計或司利受光王果"
    U"親界及今京務制"
    U"解各任至清物台象記邊共風戰干接它許八特覺望直服毛林題建南度統色字請交愛讓認算論百吃義科怎元社"
    U"術結六功指思非"
    U"流每青管夫連遠資隊跟帶花快條院變聯言權往展該領傳近留紅治決周保達辦運武半候七必城父強步完革深"
    U"區即求品士轉量"
    U"空甚眾技輕程告江語英基派滿式李息寫呢識極令黃德收臉錢黨倒未持取設始版雙歷越史商千片容研像找友"
    U"孩站廣改議形委"
    U"早房音火際則首單據導影失拿網香似斯專石若兵弟誰校讀志飛觀爭究包組造落視濟喜離雖壞興切照夾項劃"
    U"錄料檔圖庫備份"
    U"壓縮軟測試冊價格案";
constexpr std::u32string_view kCommonHangul =
    U"이의는에가을를다고하지기서사로자리한도나게대수정보인시아있어해일그제전원부요신생스트라무소상"
    U"여주장경문만성화비"
    U"연동관들우내통거구학조업국공중개발적분위방후용세실명당물데진선결모금형속단계호교회산유간차미"
    U"새폴더파일목록프"
    U"젝획의록료사진음악영상문서바탕화면다운로드설치백업압축테스트";

constexpr double kFrequent = 3;  // a character of the language's common list
constexpr double kCommon = 1;    // in the code page's first, most used level
constexpr double kLessCommon = 0.25;
constexpr double kRare = -1;        // an extension few texts use
constexpr double kFullWidth = 0.5;  // punctuation and full-width forms of CJK text

bool in(uint8_t b, uint8_t low, uint8_t high) {
  return b >= low && b <= high;
}

// What a two-byte character's position in its code page says of how common it is.
double pairWeight(CodePage page, uint8_t lead, uint8_t trail) {
  switch (page) {
    case CodePage::ShiftJis:
      if ((lead == 0x82 && trail >= 0x9F) || (lead == 0x83 && trail <= 0x96)) return 2;  // kana
      if ((lead > 0x88 && lead < 0x98) || (lead == 0x88 && trail >= 0x9F) ||
          (lead == 0x98 && trail <= 0x72))
        return kCommon;
      if (lead == 0x81 || lead == 0x82) return kFullWidth;
      if (in(lead, 0x98, 0x9F) || in(lead, 0xE0, 0xEA)) return kLessCommon;
      return kRare;
    case CodePage::Gbk:
      if (trail < 0xA1 || lead < 0xA1) return kRare;
      if (in(lead, 0xB0, 0xD7)) return kCommon;
      if (in(lead, 0xD8, 0xF7)) return kLessCommon;
      if (in(lead, 0xA1, 0xA3)) return kFullWidth;
      return kRare;
    case CodePage::Big5:
      if (in(lead, 0xA4, 0xC5) || (lead == 0xC6 && trail <= 0x7E)) return kCommon;
      if (in(lead, 0xC9, 0xF9)) return kLessCommon;
      if (in(lead, 0xA1, 0xA3)) return kFullWidth;
      return kRare;
    case CodePage::Cp949:
      if (trail < 0xA1 || lead < 0xA1) return kRare;
      if (in(lead, 0xB0, 0xC8)) return kCommon;
      if (in(lead, 0xCA, 0xFD)) return kLessCommon;
      if (in(lead, 0xA1, 0xA3)) return kFullWidth;
      return kRare;
    default:
      return kRare;
  }
}

std::u32string_view frequentList(CodePage page) {
  switch (page) {
    case CodePage::Gbk:
      return kCommonSimplified;
    case CodePage::Big5:
      return kCommonTraditional;
    case CodePage::Cp949:
      return kCommonHangul;
    default:
      return {};
  }
}

// Whether `c`, decoded from a CJK code page, is something a name may hold:
// an ideograph, kana, hangul, their punctuation or full-width forms.
bool cjkCharacter(char32_t c) {
  return (c >= 0x3000 && c <= 0x30FF) || (c >= 0x3130 && c <= 0x318F) ||
         (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7A3) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF01 && c <= 0xFF9F) || neutralMark(c);
}

// Walks a name in a double-byte code page, one character at a time.
void scoreDoubleByte(std::string_view name, CodePage page, Converter &toUtf32, Score &score) {
  const std::u32string_view frequent = frequentList(page);
  size_t i = 0;
  while (i < name.size()) {
    const auto lead = static_cast<uint8_t>(name[i]);
    size_t length = 1;
    if (lead >= 0x80 && !(page == CodePage::ShiftJis && in(lead, 0xA1, 0xDF))) length = 2;
    if (page == CodePage::Gbk && i + 1 < name.size() &&
        in(static_cast<uint8_t>(name[i + 1]), 0x30, 0x39))
      length = lead >= 0x80 ? 4 : 1;
    if (i + length > name.size()) {
      score.clean = false;
      return;
    }
    if (lead >= 0x80) {
      const std::optional<std::string> unit = toUtf32.convert(name.substr(i, length));
      const std::u32string points = unit ? toCodePoints(*unit) : std::u32string();
      if (points.size() != 1 || !cjkCharacter(points[0])) {
        score.points += kSymbol;
        score.clean = false;
      } else if (length == 2) {
        score.points += has(frequent, points[0])
                            ? kFrequent
                            : pairWeight(page, lead, static_cast<uint8_t>(name[i + 1]));
      } else {
        score.points += kRare;  // half-width katakana, GB18030's four-byte forms
      }
    }
    i += length;
  }
}

Score scoreReading(const std::vector<std::string_view> &names, CodePage page) {
  Converter toUtf32(page, "UTF-32LE");
  Score score;
  if (!toUtf32.usable()) return {0, false};
  for (const std::string_view name : names) {
    if (infoOf(page).script == Script::Cjk) {
      scoreDoubleByte(name, page, toUtf32, score);
      continue;
    }
    const std::optional<std::string> utf32 = toUtf32.convert(name);
    if (!utf32) return {0, false};
    scoreAlphabetic(toCodePoints(*utf32), infoOf(page).script, score);
  }
  return score;
}

}  // namespace

std::optional<std::string> decodeCodePage(std::string_view text, CodePage page) {
  Converter toUtf8(page, "UTF-8");
  return toUtf8.convert(text);
}

CodePage likelyCodePage(const std::vector<std::string_view> &names) {
  // Another page must beat code page 437 by more than this to be chosen.
  constexpr double kMargin = 0.5;
  const double fallback = scoreReading(names, CodePage::Cp437).points;
  CodePage best = CodePage::Cp437;
  double bestPoints = fallback + kMargin;
  for (const PageInfo &info : kPages) {
    if (info.page == CodePage::Cp437) continue;
    const Score score = scoreReading(names, info.page);
    if (score.clean && score.points > bestPoints) {
      best = info.page;
      bestPoints = score.points;
    }
  }
  return best;
}

}  // namespace unzip32
