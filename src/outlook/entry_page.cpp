/*
 * Builds a self-contained web page on which a player fills in a bracket and downloads it as a PIX
 * file, and writes that page to disk. RunEntryPage loads the field of 64 teams from the pool
 * directory, passes it to EntryPageHtml and replaces the output file with the result. The page
 * carries its data as JSON from PageData, and its script works from that data and from the element
 * ids, classes and data attributes in the HTML. Style, markup and script therefore have to change
 * together. The downloaded file has the layout the import reads: a name line, then 63 picks in
 * round order.
 */
#include "outlook/entry_page.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <nlohmann/json.hpp>
#include <random>

#include "console/backends.h"
#include "console/console.h"
#include "console/cp437.h"
#include "core/text_file.h"
#include "entries/entries.h"
#include "reports/reports.h"
#include "tournament/tournament.h"

namespace {

// Indexed by round number, so entry 0 is a filler. The script keeps its own copy in Titles and
// rewrites the tab texts from it, so the two lists must stay equal.
const char* const RoundTitles[7] = {"", "Round 1", "Round 2", "Round 3", "Round 4", "Semi-finals", "Final"};

// Works for element text and for quoted attribute values, since both kinds of quote are replaced.
// One pass over the input keeps an inserted ampersand from being escaped again: A&B becomes
// A&amp;B. The bytes of multi-byte UTF-8 characters match no case and pass through unchanged.
std::string EscapeHtml(std::string_view Text) {
  std::string Out;
  Out.reserve(Text.size());
  for (char Ch : Text) {
    switch (Ch) {
      case '&': Out += "&amp;"; break;
      case '<': Out += "&lt;"; break;
      case '>': Out += "&gt;"; break;
      case '"': Out += "&quot;"; break;
      case '\'': Out += "&#39;"; break;
      default: Out.push_back(Ch);
    }
  }
  return Out;
}

// JSON that can stand inside a script element: no "</script>", no "<!--", no line
// separators that old parsers take for line ends. Everything but ASCII is escaped already.
std::string ScriptJson(const nlohmann::json& Data) {
  std::string Json = Data.dump(-1, ' ', true);
  std::string Out;
  Out.reserve(Json.size());
  for (char Ch : Json) {
    if (Ch == '<') Out += "\\u003c";
    else if (Ch == '>') Out += "\\u003e";
    else if (Ch == '&') Out += "\\u0026";
    else Out.push_back(Ch);
  }
  return Out;
}

// A fresh value for the one script the page allows to run.
std::string MakeNonce() {
  // Ten digits and 52 letters make 62 characters, so the remainder by 62 below reaches each of
  // them and never the terminating zero. Letters and digits need no escaping in the policy or in
  // the script tag.
  static const char Digits[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::random_device Source;
  std::string Nonce;
  for (int I = 0; I < 24; ++I) Nonce.push_back(Digits[Source() % 62]);
  return Nonce;
}

// The field and the typing table the page's script works from. A team travels as its
// code page 437 bytes (the file gets exactly those) and as the text it shows.
nlohmann::json PageData(const Round& Field) {
  nlohmann::json Teams = nlohmann::json::array(), Bytes = nlohmann::json::array(), Typed = nlohmann::json::array();
  // Slots run from 1 to 64, but the JSON arrays start at 0, so slot 9 is found at index 8. That is
  // why the script subtracts one when it reads Data.teams or Data.bytes.
  for (int Slot = 1; Slot <= 64; ++Slot) {
    Teams.push_back(Cp437ToUtf8(Field[static_cast<std::size_t>(Slot)]));
    nlohmann::json Team = nlohmann::json::array();
    // The loop variable is unsigned so that bytes from 128 up become the numbers 128 to 255 and
    // not negative ones, which the script copies straight into the file.
    for (unsigned char Byte : Field[static_cast<std::size_t>(Slot)]) Team.push_back(Byte);
    Bytes.push_back(Team);
  }
  // For every byte, the character that types it at the console, or 0 when none does.
  for (int Byte = 0; Byte < 256; ++Byte) {
    // The character is kept only if it converts back to the same byte. If two bytes showed the
    // same character, only the one the console would produce stays, so the script's map from
    // character to byte is unambiguous. The script skips the zeros.
    char32_t Code = Cp437ToUnicode(static_cast<unsigned char>(Byte));
    Typed.push_back(UnicodeToCp437(Code) == Byte ? static_cast<std::uint32_t>(Code) : 0u);
  }
  // Each inner pair starts with a string, so the library builds an object and not an array. The
  // script reads these four keys by name; lineMax is its limit for name and guess together.
  return {{"teams", Teams}, {"bytes", Bytes}, {"typed", Typed}, {"lineMax", TypedLineMax}};
}

// The layout switches at 760 pixels. Wide windows show the six rounds side by side; narrow ones
// show the tabs and only the round with the class current, which the script's ShowRound sets. The
// class and id names are shared with EntryPageHtml and the script.
const char* const PageStyle = R"CSS(
:root { color-scheme: light dark; --accent: #1859a9; --line: #8a8f98; --soft: #e7ebf1; }
@media (prefers-color-scheme: dark) { :root { --accent: #3d7fd1; --soft: #2a2f36; } }
* { box-sizing: border-box; }
html { -webkit-text-size-adjust: 100%; text-size-adjust: 100%; scroll-padding-bottom: 7rem; }
body { margin: 0; font: 16px/1.35 system-ui, -apple-system, "Segoe UI", sans-serif; background: Canvas; color: CanvasText; }
header, #entry { max-width: 46rem; margin: 0 auto; padding: .75rem 1rem; }
h1 { font-size: 1.5rem; margin: .25rem 0 .5rem; }
.instructions { margin: 0 0 .75rem; padding: .5rem .75rem; background: var(--soft); border-radius: 6px; white-space: pre-wrap; overflow-wrap: anywhere; }
.field { display: flex; flex-direction: column; gap: .2rem; margin-bottom: .6rem; }
.field label { font-weight: 600; }
.field input { font: inherit; padding: .5rem .6rem; width: 100%; max-width: 100%; border: 1px solid var(--line); border-radius: 6px; }
.note { margin: 0; min-height: 0; color: #b3261e; font-size: .9rem; overflow-wrap: anywhere; }
@media (prefers-color-scheme: dark) { .note { color: #ff8a80; } }
.note:empty { display: none; }
#line { margin: .25rem 0 0; overflow-wrap: anywhere; }
#line:empty { display: none; }
#tabs { display: none; }
#bracket { display: flex; gap: .4rem; padding: .5rem 1rem 1rem; }
.round { flex: 1 1 0; min-width: 0; display: flex; flex-direction: column; }
.round h2 { font-size: 1rem; margin: 0 0 .4rem; text-align: center; }
.games { flex: 1; display: flex; flex-direction: column; justify-content: space-around; gap: .3rem; }
.game { display: flex; flex-direction: column; border: 1px solid var(--line); border-radius: 6px; overflow: hidden; }
.team { font: inherit; font-size: .85rem; text-align: left; padding: .15rem .4rem; min-height: 1.7rem; margin: 0;
        border: 0; border-radius: 0; background: Canvas; color: CanvasText; white-space: pre-wrap; overflow-wrap: anywhere; cursor: pointer; }
.team + .team { border-top: 1px solid var(--line); }
.team[aria-pressed="true"] { background: var(--accent); color: #fff; font-weight: 700; }
.team:disabled { cursor: default; background: var(--soft); }
.team:focus-visible { outline: 3px solid #e8a400; outline-offset: -3px; }
.next { display: none; }
#champion { text-align: center; font-weight: 700; margin: .5rem 0 0; overflow-wrap: anywhere; }
#bar { position: sticky; bottom: 0; background: Canvas; border-top: 1px solid var(--line); padding: .6rem 1rem;
       display: flex; flex-wrap: wrap; align-items: center; gap: .4rem 1rem; justify-content: center; }
#progress { margin: 0; font-weight: 600; }
#download { font: inherit; font-weight: 600; padding: .6rem 1rem; border-radius: 6px; border: 2px solid var(--accent);
            background: var(--accent); color: #fff; cursor: pointer; max-width: 100%; }
#download[aria-disabled="true"] { background: Canvas; color: CanvasText; border-style: dashed; }
#saved { margin: 0; flex-basis: 100%; text-align: center; overflow-wrap: anywhere; }
#saved:empty { display: none; }
@media (min-width: 760px) {
  #entry { display: grid; grid-template-columns: 3fr 2fr; gap: 0 1rem; align-items: start; }
  .instructions, #length-note, #line { grid-column: 1 / -1; }
}
@media (max-width: 759px) {
  #tabs { display: flex; flex-wrap: wrap; gap: .3rem; padding: 0 1rem; }
  .tab { font: inherit; font-size: .9rem; padding: .35rem .5rem; border: 1px solid var(--line); border-radius: 6px; background: Canvas; color: CanvasText; }
  .tab[aria-current="true"] { background: var(--accent); color: #fff; border-color: var(--accent); }
  #bracket { display: block; }
  .round:not(.current) { display: none; }
  .games { gap: .6rem; }
  .team { font-size: 1rem; padding: .45rem .6rem; min-height: 2.75rem; }
  #bar { padding: .4rem .6rem; gap: .2rem .6rem; }
  #download { font-size: .9rem; padding: .45rem .7rem; }
  .next { display: block; margin: .8rem 0 0 auto; font: inherit; padding: .5rem .9rem; border-radius: 6px; border: 1px solid var(--line); background: Canvas; color: CanvasText; }
}
@media print { #bar, #tabs, .next { display: none; } .round { display: flex !important; } }
)CSS";

// Picks holds the whole state, and Render redraws the page from it after a change. A new pick also
// clears the displaced team from later rounds: a change in game 5 of round 1 is followed through
// game 3 of round 2, game 2 of round 3 and then game 1 of rounds 4 to 6, since each step halves
// the game number, rounding up. Download goes ahead only when Entry reports nothing missing;
// otherwise it moves the focus to the first open game that can be played, or to a text field.
// FileBytes ends each line with CR LF.
const char* const PageScript = R"JS(
"use strict";
const Data = JSON.parse(document.getElementById("field-data").textContent);
const Games = [0, 32, 16, 8, 4, 2, 1];
const Titles = ["", "Round 1", "Round 2", "Round 3", "Round 4", "Semi-finals", "Final"];
// The byte that each typeable character becomes in the file.
const ByteOf = new Map();
Data.typed.forEach((Code, Byte) => { if (Code) ByteOf.set(Code, Byte); });
// Picks[r][g]: the field slot (1..64) of the team picked to win game g of round r, 0 when none.
const Picks = Games.map(N => new Array(N + 1).fill(0));
const GameEl = Games.map(() => []);
document.querySelectorAll("[data-round][data-game]").forEach(El => { GameEl[+El.dataset.round][+El.dataset.game] = El; });
const Sections = [...document.querySelectorAll(".round")];
const Tabs = [...document.querySelectorAll(".tab")];
const NameEl = document.getElementById("name"), GuessEl = document.getElementById("guess");
const DownloadEl = document.getElementById("download");
let Current = 1;

// Round 1 is played by the field; every later game by the player's own two winners before it.
function TeamOf(R, G, Side) { return R === 1 ? 2 * G - 1 + Side : Picks[R - 1][2 * G - 1 + Side]; }

function Pick(R, G, Side) {
  const Team = TeamOf(R, G, Side), Old = Picks[R][G];
  if (!Team || Team === Old) return;
  Picks[R][G] = Team;
  // The displaced team can stand only in the games this one leads to.
  for (let Later = R + 1, Game = G; Old && Later <= 6; ++Later) {
    Game = (Game + 1) >> 1;
    if (Picks[Later][Game] === Old) Picks[Later][Game] = 0;
  }
  Render();
}

function PickedCount() {
  let Count = 0;
  for (let R = 1; R <= 6; ++R) for (let G = 1; G <= Games[R]; ++G) if (Picks[R][G]) ++Count;
  return Count;
}

function ShowRound(R) {
  Current = R;
  Sections.forEach((S, I) => S.classList.toggle("current", I + 1 === R));
  Tabs.forEach((T, I) => T.setAttribute("aria-current", I + 1 === R ? "true" : "false"));
}

function Narrow() { return getComputedStyle(document.getElementById("tabs")).display !== "none"; }

function FocusGame(R, G, Side) {
  if (R !== Current) ShowRound(R);
  const Buttons = GameEl[R][G].querySelectorAll("button");
  const B = !Buttons[Side].disabled ? Buttons[Side] : Buttons[1 - Side];
  if (B.disabled) return false;
  B.focus();
  B.scrollIntoView({block: "nearest"});
  return true;
}

// The name line option C would be given, and what still stands in the way of the file.
function Entry() {
  const Name = NameEl.value, Guess = GuessEl.value;
  const GuessOk = Guess === "" || /^[0-9]+$/.test(Guess);
  const Line = Guess === "" ? Name : Name + " [" + Guess + "]";
  const Letters = [...Line].filter(Ch => /^[A-Za-z]$/.test(Ch)).slice(0, 8).join("").toUpperCase();
  const Length = [...Line].length;
  const Left = 63 - PickedCount();
  const Missing = [];
  if (Left) Missing.push("pick " + Left + " more game" + (Left === 1 ? "" : "s"));
  if (!Letters) Missing.push(Name.trim() === "" ? "type your name" : "put a letter A to Z in your name");
  if (!GuessOk) Missing.push("fix the guess");
  if (GuessOk && Length > Data.lineMax) Missing.push("shorten your name");
  return {Line, GuessOk, Length, Letters, File: Letters + ".PIX", Left, Missing};
}

function Render() {
  let Count = 0;
  for (let R = 1; R <= 6; ++R) {
    let InRound = 0;
    for (let G = 1; G <= Games[R]; ++G) {
      const Buttons = GameEl[R][G].querySelectorAll("button");
      for (let Side = 0; Side < 2; ++Side) {
        const Team = TeamOf(R, G, Side), B = Buttons[Side];
        const Text = Team ? Data.teams[Team - 1] : "";
        if (B.textContent !== Text) B.textContent = Text;
        B.disabled = !Team;
        B.setAttribute("aria-pressed", Team && Picks[R][G] === Team ? "true" : "false");
      }
      if (Picks[R][G]) { ++Count; ++InRound; }
    }
    Tabs[R - 1].textContent = Titles[R] + " " + InRound + "/" + Games[R];
  }
  document.documentElement.dataset.picked = String(Count);
  document.getElementById("progress").textContent = Count + " of 63 games picked";
  const Champion = Picks[6][1];
  document.getElementById("champion").textContent = Champion ? "Your champion: " + Data.teams[Champion - 1] : "";

  const E = Entry();
  document.getElementById("guess-note").textContent = E.GuessOk ? "" :
      "The guess is the total points of the final game: digits only, or leave it empty.";
  document.getElementById("length-note").textContent = E.GuessOk && E.Length > Data.lineMax ?
      "Your name and guess hold " + E.Length + " characters; the pool takes at most " + Data.lineMax + "." : "";
  document.getElementById("line").textContent = NameEl.value === "" || !E.Letters ? "" :
      "Your entry is named \u201c" + E.Line + "\u201d and saved as " + E.File + ".";
  if (E.Missing.length) {
    const Words = E.Missing.length === 1 ? E.Missing[0] :
        E.Missing.slice(0, -1).join(", ") + " and " + E.Missing[E.Missing.length - 1];
    DownloadEl.textContent = "To download your file: " + Words;
    DownloadEl.setAttribute("aria-disabled", "true");
  } else {
    DownloadEl.textContent = "Download " + E.File;
    DownloadEl.setAttribute("aria-disabled", "false");
  }
}

// The console takes only the characters of code page 437 and ignores the rest; so does the page.
function KeepTypeable(Input, Note) {
  let Kept = "", Caret = Input.selectionStart, NewCaret = Caret, At = 0;
  const Refused = [];
  for (const Ch of Input.value) {
    if (ByteOf.has(Ch.codePointAt(0))) Kept += Ch;
    else {
      const Shown = Ch < " " || Ch === "\x7f" ? "U+" + Ch.codePointAt(0).toString(16).toUpperCase().padStart(4, "0") : Ch;
      if (!Refused.includes(Shown)) Refused.push(Shown);
      if (At < Caret) NewCaret -= Ch.length;
    }
    At += Ch.length;
  }
  if (!Refused.length) return;
  Input.value = Kept;
  Input.setSelectionRange(NewCaret, NewCaret);
  Note.textContent = "Left out " + Refused.map(Ch => "\u201c" + Ch + "\u201d").join(" ") +
      ": the pool's files hold only the characters of code page 437, as the pool program's own keyboard does.";
}

function FileBytes(Line) {
  const Out = [];
  const Put = Bytes => { for (const B of Bytes) Out.push(B); Out.push(13, 10); };
  Put([...Line].map(Ch => ByteOf.get(Ch.codePointAt(0))));
  for (let R = 1; R <= 6; ++R) for (let G = 1; G <= Games[R]; ++G) Put(Data.bytes[Picks[R][G] - 1]);
  return new Uint8Array(Out);
}

function Download() {
  const E = Entry();
  if (E.Missing.length) {
    // Lead the player to the first thing missing.
    for (let R = 1; R <= 6; ++R) for (let G = 1; G <= Games[R]; ++G) if (!Picks[R][G] && FocusGame(R, G, 0)) return;
    (E.Letters ? GuessEl : NameEl).focus();
    return;
  }
  const Url = URL.createObjectURL(new Blob([FileBytes(E.Line)], {type: "application/octet-stream"}));
  const A = document.createElement("a");
  A.href = Url;
  A.download = E.File;
  A.hidden = true;
  document.body.appendChild(A);
  A.click();
  A.remove();
  setTimeout(() => URL.revokeObjectURL(Url), 60000);
  document.getElementById("saved").textContent = "Saved " + E.File + ". Give this file to the pool manager.";
}

document.getElementById("bracket").addEventListener("click", Event => {
  const B = Event.target.closest("button");
  if (!B) return;
  if (B.classList.contains("next")) {
    const R = +B.closest(".round").dataset.column + 1;
    ShowRound(R);
    FocusGame(R, 1, 0) || Sections[R - 1].querySelector("h2").scrollIntoView();
    return;
  }
  const Game = B.closest("[data-game]");
  if (Game) Pick(+Game.dataset.round, +Game.dataset.game, B === Game.querySelector("button") ? 0 : 1);
});

// Arrow keys walk the bracket: up and down through a round, right to the game a pick goes
// on to, left back to the games that feed it.
document.getElementById("bracket").addEventListener("keydown", Event => {
  const Game = Event.target.closest("[data-game]");
  if (!Game || Event.altKey || Event.ctrlKey || Event.metaKey) return;
  const R = +Game.dataset.round, G = +Game.dataset.game;
  const Side = Event.target === Game.querySelector("button") ? 0 : 1;
  let Moved = true;
  if (Event.key === "ArrowDown" || Event.key === "ArrowUp") {
    const All = [...Sections[R - 1].querySelectorAll(".team:not(:disabled)")];
    const To = All[All.indexOf(Event.target) + (Event.key === "ArrowDown" ? 1 : -1)];
    if (To) To.focus(); else Moved = false;
  } else if (Event.key === "ArrowRight" && R < 6) {
    Moved = FocusGame(R + 1, (G + 1) >> 1, (G + 1) % 2);
  } else if (Event.key === "ArrowLeft" && R > 1) {
    Moved = FocusGame(R - 1, 2 * G - 1 + Side, 0);
  } else Moved = false;
  if (Moved) Event.preventDefault();
});

document.getElementById("tabs").addEventListener("click", Event => {
  const T = Event.target.closest(".tab");
  if (T) ShowRound(Tabs.indexOf(T) + 1);
});

for (const [Input, Note] of [[NameEl, "name-note"], [GuessEl, "guess-typed-note"]]) {
  Input.addEventListener("input", Event => {
    if (Event.isComposing) return;
    KeepTypeable(Input, document.getElementById(Note));
    Render();
  });
  Input.addEventListener("compositionend", () => { KeepTypeable(Input, document.getElementById(Note)); Render(); });
}
DownloadEl.addEventListener("click", Download);
ShowRound(1);
Render();
)JS";

}  // namespace

// Field must hold teams in slots 1 to 64. The nonce is made once per page and has to be the same
// in the policy and on the script tag, or the browser refuses to run the script.
std::string EntryPageHtml(const Round& Field) {
  std::string Nonce = MakeNonce();
  std::string H;
  H.reserve(64 * 1024);
  // The character set is declared first because browsers look for it only in the first 1024 bytes.
  // The data-picked attribute starts at 0 and is kept up to date by Render.
  H += "<!DOCTYPE html>\n<html lang=\"en\" data-picked=\"0\">\n<head>\n<meta charset=\"utf-8\">\n";
  H += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  // Nothing may be fetched, and only the page's own script may run.
  H += "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; "
       "script-src 'nonce-" + Nonce + "'; base-uri 'none'; form-action 'none'\">\n";
  // The policy above comes before the style and scripts because a policy in a meta element does
  // not govern what precedes it.
  H += "<meta name=\"referrer\" content=\"no-referrer\">\n<title>Pick your bracket</title>\n<style>";
  H += PageStyle;
  H += "</style>\n</head>\n<body>\n<header>\n<h1>Pick your bracket</h1>\n";
  H += "<p>Pick the winner of every game, type your name and your tiebreaker guess, then download your "
       ".PIX file and give it to the pool manager. What you type stays on this page and in that file.</p>\n";
  H += "</header>\n<section id=\"entry\" aria-label=\"Your name\">\n<p class=\"instructions\">";
  // The lines are joined by plain line feeds, which show as line breaks only because the
  // .instructions style sets white-space to pre-wrap.
  for (int I = 0; I < 3; ++I) H += EscapeHtml(PixNameInstructions[I]) + (I < 2 ? "\n" : "");
  // The maxlength limits this field alone. Name and guess end up on one line with a space and
  // brackets added, so the script checks their joint length and reports it in length-note.
  H += "</p>\n<div class=\"field\"><label for=\"name\">Name (first and last)</label>"
       "<input id=\"name\" type=\"text\" autocomplete=\"name\" spellcheck=\"false\" maxlength=\"" + Num(TypedLineMax) + "\" "
       "aria-describedby=\"name-note line length-note\">"
       "<p class=\"note\" id=\"name-note\" aria-live=\"polite\"></p></div>\n";
  // The guess has two notes because two functions write them: KeepTypeable reports refused
  // characters in guess-typed-note, and Render rewrites guess-note each time. With one shared
  // note, Render would wipe the other message at once.
  H += "<div class=\"field\"><label for=\"guess\">Tiebreaker guess (total points in final game)</label>"
       "<input id=\"guess\" type=\"text\" inputmode=\"numeric\" autocomplete=\"off\" maxlength=\"" + Num(TypedLineMax) + "\" "
       "aria-describedby=\"guess-note guess-typed-note\">"
       "<p class=\"note\" id=\"guess-typed-note\" aria-live=\"polite\"></p>"
       "<p class=\"note\" id=\"guess-note\" aria-live=\"polite\"></p></div>\n";
  H += "<p class=\"note\" id=\"length-note\" aria-live=\"polite\"></p><p id=\"line\"></p>\n</section>\n";
  H += "<nav id=\"tabs\" aria-label=\"Rounds\">";
  // The script finds a tab's round from its position, so the buttons must stand in round order.
  // The counts such as 0/32 are added by the first Render.
  for (int R = 1; R <= 6; ++R) H += std::string("<button type=\"button\" class=\"tab\">") + RoundTitles[R] + "</button>";
  H += "</nav>\n<main id=\"bracket\">\n";
  for (int R = 1; R <= 6; ++R) {
    std::string N = Num(R);
    // The "Next" button reads data-column to learn which round it leaves, and the script also
    // relies on the sections standing in round order.
    H += "<section class=\"round\" data-column=\"" + N + "\" aria-labelledby=\"round-" + N + "\"><h2 id=\"round-" + N + "\">" +
         RoundTitles[R] + "</h2><div class=\"games\">\n";
    // Game G of round 1 pairs slots 2G-1 and 2G, so game 5 shows slots 9 and 10. In later rounds
    // the names stay empty, since the teams depend on the player's own picks.
    for (int G = 1; G <= GamesInRound(R); ++G) {
      std::string Names[2];
      if (R == 1)
        for (int Side = 0; Side < 2; ++Side)
          Names[Side] = EscapeHtml(Cp437ToUtf8(Field[static_cast<std::size_t>(2 * G - 1 + Side)]));
      // The script files this element under data-round and data-game, and a click reads the same
      // two numbers to know which game was picked.
      H += "<div class=\"game\" role=\"group\" aria-label=\"" + std::string(RoundTitles[R]) + ", game " + Num(G) +
           "\" data-round=\"" + N + "\" data-game=\"" + Num(G) + "\">";
      // The order of the two buttons carries meaning: the script takes the first as side 0 and the
      // other as side 1. Buttons after round 1 start disabled and are enabled by Render once a
      // team has reached them.
      for (int Side = 0; Side < 2; ++Side)
        H += "<button type=\"button\" class=\"team\" aria-pressed=\"false\"" + std::string(R == 1 ? "" : " disabled") + ">" +
             Names[Side] + "</button>";
      H += "</div>\n";
    }
    H += "</div>";
    // The final has no next round, and RoundTitles ends at index 6, so the champion line takes the
    // place of the button.
    if (R == 6) H += "<p id=\"champion\" aria-live=\"polite\"></p>";
    else H += std::string("<button type=\"button\" class=\"next\">Next: ") + RoundTitles[R + 1] + "</button>";
    H += "</section>\n";
  }
  // These texts equal what Render writes for an empty entry. The button is marked with
  // aria-disabled and not disabled, because it must still take clicks: Download then leads the
  // player to what is missing.
  H += "</main>\n<div id=\"bar\"><p id=\"progress\" aria-live=\"polite\">0 of 63 games picked</p>"
       "<button type=\"button\" id=\"download\" aria-disabled=\"true\">To download your file: pick 63 more games and type your name</button>"
       "<p id=\"saved\" aria-live=\"polite\"></p></div>\n";
  // This block has a data type, so the browser does not execute it and it needs no nonce. It must
  // stand before the script, which parses it as soon as it runs.
  H += "<script type=\"application/json\" id=\"field-data\">" + ScriptJson(PageData(Field)) + "</script>\n";
  // Placed at the end of the body because the script looks up its elements immediately, without
  // waiting for the page to load.
  H += "<script nonce=\"" + Nonce + "\">" + PageScript + "</script>\n</body>\n</html>\n";
  return H;
}

// Returns 0 when the page is written, 2 when the pool directory or its field cannot be used, and 1
// when the output path is absent, refused or cannot be written.
int RunEntryPage(const std::string& PoolDir, const std::string& OutPath) {
  // This changes the directory of the whole process, so a relative OutPath is afterwards taken
  // from the pool directory too. An empty PoolDir means the current directory.
  if (!PoolDir.empty() && ::chdir(PoolDir.c_str()) != 0) {
    std::cerr << "tambrix-outlook: cannot enter " << PoolDir << ": " << std::strerror(errno) << "\n";
    return 2;
  }
  // No one sits at this console. What the loader writes to it collects in C.S, from where it can
  // be printed to the error stream.
  NoKeysBackend NoKeys;
  Console C(NoKeys);
  PoolState P;
  P.Con = &C;
  InitialisePoolState(P);
  // Round 0 is the field itself, which ends up in P.Results[0].
  LoadRoundResults(P, 0);
  if (!P.Running) {
    // The loader's own message, as the menu program shows it.
    std::cerr << ScreenText(C.S, BlankRows::Left);
    return 2;
  }
  // A negative value means that not even round 0 was read, so there are no teams to build a page
  // from. The loader can end this way with P.Running still true, hence the separate test.
  if (P.ResultsThrough < 0) {
    std::cerr << "tambrix-outlook: no field: " << P.RoundFileNames[0] << " cannot be read\n";
    return 2;
  }
  if (OutPath.empty()) {
    std::cerr << "tambrix-outlook: entry-page needs -o FILE\n";
    return 1;
  }
  // Tested after the change of directory, so a relative name is judged from the place where it
  // would be written.
  if (IsPoolFile(OutPath)) {
    std::cerr << "tambrix-outlook: " << OutPath << " is one of the pool's files and is never written\n";
    return 1;
  }
  // The page is complete in memory before the output is begun, so an exception while building it
  // comes before the output path is touched.
  std::string Page = EntryPageHtml(P.Results[0]);
  FileReplacement Out;
  // Begin returns 0 on success and otherwise an error number, which strerror turns into text.
  if (int Code = Out.Begin(OutPath)) {
    std::cerr << "tambrix-outlook: cannot write " << OutPath << ": " << std::strerror(Code) << "\n";
    return 1;
  }
  // Write and Commit report failure by throwing, unlike Begin. Success is returned only after
  // Commit has come back.
  try {
    Out.Out().Write(Page);
    Out.Commit();
  } catch (const RuntimeError& E) {
    std::cerr << "tambrix-outlook: cannot write " << OutPath << ": " << std::strerror(E.Code) << "\n";
    return 1;
  }
  return 0;
}
