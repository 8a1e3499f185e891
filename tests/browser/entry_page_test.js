// The entry page in a real browser: a field with hostile and non-ASCII team names, a whole
// bracket picked through the page's hooks, a change that must clear exactly the picks it
// undoes, the download, and the file checked against option C and imported by option F of
// the real program.
//
// node entry_page_test.js OUTLOOK_BINARY TAMBRIX_BINARY    (exit 77: chromium cannot start)
"use strict";
const assert = require("assert/strict");
const fs = require("fs");
const os = require("os");
const path = require("path");
const {spawnSync} = require("child_process");
const {StartChromium} = require("./launch");

const [Outlook, Tambrix] = process.argv.slice(2).map(P => path.resolve(P));
const Work = fs.mkdtempSync(path.join(os.tmpdir(), "tambrix-entry-page-"));

// Code page 437 bytes of the characters the test field uses, typed here by hand so that the
// page's own table is checked against something it was not made from.
const Cp437 = new Map([["Ç", 0x80], ["ü", 0x81], ["é", 0x82], ["ë", 0x89], ["Ü", 0x9a], ["ú", 0xa3], ["ñ", 0xa4], ["Ñ", 0xa5],
                       ["½", 0xab], ["░", 0xb0], ["▒", 0xb1], ["▓", 0xb2], ["Ω", 0xea], ["☺", 0x01], ["⌂", 0x7f]]);
function Bytes(Text) {
  return Buffer.from([...Text].map(Ch => Cp437.has(Ch) ? Cp437.get(Ch) : Ch.charCodeAt(0)));
}

// The field: what FIELD.DAT holds, and the team the program loads from each line (the
// first 19 characters, then one leading and one trailing double quote removed).
const Lines = [];
for (let I = 1; I <= 64; ++I) Lines.push("Team " + String(I).padStart(2, "0"));
Object.assign(Lines, {
  0: "</script><script>alert(1)</script>", 1: "\"><img src=x onerror=alert(1)>", 2: "<img src=x>",
  3: "<b id=pwn>bold</b>", 4: "Twin City", 5: "Tom & Jerry &amp;", 6: "Çüé Zürich", 7: "Señor Niño",
  8: "Ωmega ½ ░▒▓", 9: "Smile ☺ FC ⌂", 10: "  Spaced  Out  ", 11: "Ñandú 1", 39: "Twin City",
});
const Teams = Lines.map(L => {
  let T = L.slice(0, 19);
  if (T.startsWith("\"")) T = T.slice(1);
  if (T.endsWith("\"")) T = T.slice(0, -1);
  return T;
});
const Games = [0, 32, 16, 8, 4, 2, 1];

function Pool(Name) {
  const Dir = path.join(Work, Name);
  fs.mkdirSync(Dir);
  fs.writeFileSync(path.join(Dir, "FIELD.DAT"), Buffer.concat(Lines.map(L => Buffer.concat([Bytes(L), Buffer.from("\r\n")]))));
  return Dir;
}

// The real program, headless: key codes on standard input, one byte each.
function RunTambrix(Dir, Keys) {
  const Run = spawnSync(Tambrix, [], {cwd: Dir, input: Keys, timeout: 30000});
  assert.equal(Run.status, 0, "tambrix failed: " + Run.stderr);
  return Run.stdout.toString("utf8");
}

const Game = (R, G) => `[data-round="${R}"][data-game="${G}"]`;
const Team = (R, G, Side) => `${Game(R, G)} button:nth-child(${Side + 1})`;

async function Main() {
  const PageDir = Pool("page");
  const Made = spawnSync(Outlook, ["entry-page", "-C", PageDir, "-o", path.join(PageDir, "bracket.html")]);
  assert.equal(Made.status, 0, "entry-page failed: " + Made.stderr);
  const Url = "file://" + path.join(PageDir, "bracket.html");

  let Browser;
  try {
    Browser = await StartChromium();
  } catch (E) {
    console.log("SKIP: chromium cannot start: " + E.message);
    process.exit(77);
  }
  const Failures = [];
  try {
    const Downloads = path.join(Work, "downloads");
    fs.mkdirSync(Downloads);
    const Cdp = await Browser.target().createCDPSession();
    await Cdp.send("Browser.setDownloadBehavior", {behavior: "allow", downloadPath: Downloads, eventsEnabled: true});

    const Tab = await Browser.newPage();
    const Stray = [];
    await Tab.setRequestInterception(true);
    Tab.on("request", Request => {
      if (Request.url() === Url) return Request.continue();
      Stray.push(Request.url());
      Request.abort();
    });
    Tab.on("dialog", Dialog => { Failures.push("a dialog opened: " + Dialog.message()); Dialog.dismiss(); });
    Tab.on("pageerror", E => Failures.push("page error: " + E.message));
    await Tab.setViewport({width: 1280, height: 900});

    // The page as written, before its script has touched it: the hostile names are text.
    await Tab.setJavaScriptEnabled(false);
    await Tab.goto(Url, {waitUntil: "load"});
    assert.deepEqual(await Tab.evaluate(() => {
      const Teams = [...document.querySelectorAll("[data-round='1'] button")];
      return {Teams: Teams.map(B => B.textContent), Games: document.querySelectorAll("[data-round][data-game]").length,
              Buttons: document.querySelectorAll(".team").length, Inside: document.querySelectorAll(".team *").length,
              Images: document.images.length, Pwn: !!document.getElementById("pwn")};
    }), {Teams, Games: 63, Buttons: 126, Inside: 0, Images: 0, Pwn: false});
    await Tab.setJavaScriptEnabled(true);
    await Tab.goto(Url, {waitUntil: "load"});

    const Picked = () => Tab.evaluate(() => document.documentElement.dataset.picked);
    async function Click(Selector) {
      const B = await Tab.$(Selector);
      assert.ok(B, "no element " + Selector);
      // Away from the sticky bar at the bottom, which a real finger would not press through.
      await B.evaluate(El => El.scrollIntoView({block: "center"}));
      await B.click();
    }
    // For every game, the side picked (0, 1, or -1) and the two teams shown.
    const ReadBracket = () => Tab.evaluate(() => {
      const Out = {};
      for (const El of document.querySelectorAll("[data-round][data-game]")) {
        const [First, Second] = El.querySelectorAll("button");
        Out[El.dataset.round + "." + El.dataset.game] = {
          Side: First.getAttribute("aria-pressed") === "true" ? 0 : Second.getAttribute("aria-pressed") === "true" ? 1 : -1,
          Teams: [First.textContent, Second.textContent]};
      }
      return Out;
    });

    // The hostile names are shown as text and run nothing.
    const Shown = await ReadBracket();
    for (let G = 1; G <= 32; ++G) assert.deepEqual(Shown["1." + G].Teams, [Teams[2 * G - 2], Teams[2 * G - 1]], "round 1 game " + G);
    assert.equal(Object.keys(Shown).length, 63);
    assert.deepEqual(await Tab.evaluate(() => [document.title, document.images.length, !!document.getElementById("pwn"),
                                                document.querySelectorAll("script").length]),
                     ["Pick your bracket", 0, false, 2]);
    // Accessible names are the team names (white space collapsed, as for any accessible name).
    for (const [Slot, Want] of [[1, "</script><script>al"], [8, "Señor Niño"], [10, "Smile ☺ FC ⌂"], [11, "Spaced Out"]]) {
      const Node = await Tab.accessibility.snapshot({root: await Tab.$(Team(1, Math.ceil(Slot / 2), (Slot - 1) % 2))});
      assert.equal(Node.role, "button");
      assert.equal(Node.name.replace(/\s+/g, " ").trim(), Want, "accessible name of field slot " + Slot);
    }

    // A whole bracket by clicks: game 1 of every round goes to its first team, so the team of
    // field slot 1 becomes the champion; the other games are mixed.
    for (let R = 1; R <= 6; ++R)
      for (let G = 1; G <= Games[R]; ++G) await Click(Team(R, G, G === 1 ? 0 : (G + R) % 2));
    assert.equal(await Picked(), "63");
    const Whole = await ReadBracket();
    for (let R = 2; R <= 6; ++R)
      for (let G = 1; G <= Games[R]; ++G) {
        const Here = Whole[R + "." + G];
        const Feeders = [Whole[(R - 1) + "." + (2 * G - 1)], Whole[(R - 1) + "." + (2 * G)]];
        assert.deepEqual(Here.Teams, Feeders.map(F => F.Teams[F.Side]), `round ${R} game ${G} holds the winners before it`);
      }
    assert.equal(Whole["6.1"].Teams[Whole["6.1"].Side], Teams[0]);
    assert.match(await Tab.$eval("#download", B => B.textContent), /type your name/);
    assert.doesNotMatch(await Tab.$eval("#download", B => B.textContent), /pick/);

    // Changing an early pick clears exactly the later picks that carried the team it
    // displaced: found by following the winner down the bracket.
    const Changes = [
      {R: 1, G: 3, Cleared: ["2.2"]},
      {R: 1, G: 1, Cleared: ["2.1", "3.1", "4.1", "5.1", "6.1"]},
    ];
    let Before = Whole;
    for (const Change of Changes) {
      const Displaced = Before[Change.R + "." + Change.G];
      await Click(Team(Change.R, Change.G, 1 - Displaced.Side));
      const After = await ReadBracket();
      for (const Key of Object.keys(After)) {
        if (Key === Change.R + "." + Change.G) assert.equal(After[Key].Side, 1 - Displaced.Side);
        else if (Change.Cleared.includes(Key)) assert.equal(After[Key].Side, -1, Key + " is cleared");
        else assert.equal(After[Key].Side, Before[Key].Side, Key + " is kept");
      }
      assert.equal(+(await Picked()), 63 - Change.Cleared.length - (63 - Object.values(Before).filter(B => B.Side >= 0).length));
      // The new winner moves on into the next game.
      const Next = After[(Change.R + 1) + "." + Math.ceil(Change.G / 2)];
      assert.equal(Next.Teams[(Change.G + 1) % 2], Displaced.Teams[1 - Displaced.Side]);
      Before = After;
    }
    assert.equal(await Picked(), "57");

    // Keyboard alone: Tab and Enter pick in game 2.2, arrows walk up a round and on to the
    // games a pick leads to, Enter and Space pick there.
    await Tab.focus(Team(2, 2, 0));
    await Tab.keyboard.press("Tab");
    assert.ok(await Tab.$eval(Team(2, 2, 1), B => B === document.activeElement));
    await Tab.keyboard.press("Enter");
    for (const Up of [Team(2, 2, 0), Team(2, 1, 1), Team(2, 1, 0)]) {
      await Tab.keyboard.press("ArrowUp");
      assert.ok(await Tab.$eval(Up, B => B === document.activeElement), "ArrowUp leads to " + Up);
    }
    await Tab.keyboard.press("Enter");
    for (const Key of ["Enter", " ", "Enter", "Enter"]) {
      await Tab.keyboard.press("ArrowRight");
      await Tab.keyboard.press(Key);
    }
    assert.equal(await Picked(), "63");
    const Final = await ReadBracket();
    assert.equal(Final["2.1"].Side, 0);
    assert.equal(Final["2.2"].Side, 1);
    assert.equal(Final["6.1"].Teams[Final["6.1"].Side], Teams[1], "the new winner of game 1 goes all the way");

    // The name and the guess: a character code page 437 lacks is left out with a word why;
    // a guess that is not digits keeps the download back.
    await Click("#name");
    await Tab.keyboard.type("Zoë €Ünal");
    assert.equal(await Tab.$eval("#name", I => I.value), "Zoë Ünal");
    assert.match(await Tab.$eval("#name-note", N => N.textContent), /€.*code page 437/);
    await Click("#guess");
    await Tab.keyboard.type("14x");
    assert.match(await Tab.$eval("#guess-note", N => N.textContent), /digits/);
    assert.equal(await Tab.$eval("#download", B => B.getAttribute("aria-disabled")), "true");
    assert.match(await Tab.$eval("#download", B => B.textContent), /guess/);
    await Click("#download");
    await Click("#guess");
    await Tab.keyboard.press("End");
    await Tab.keyboard.press("Backspace");
    await Tab.keyboard.type("9");
    assert.equal(await Tab.$eval("#guess-note", N => N.textContent), "");
    assert.equal(await Tab.$eval("#download", B => B.textContent), "Download ZONAL.PIX");
    assert.deepEqual(fs.readdirSync(Downloads), [], "nothing was downloaded before the entry was whole");

    await Click("#download");
    const Saved = path.join(Downloads, "ZONAL.PIX");
    for (let Wait = 0; Wait < 100 && !fs.existsSync(Saved); ++Wait) await new Promise(Done => setTimeout(Done, 100));
    assert.deepEqual(fs.readdirSync(Downloads), ["ZONAL.PIX"]);
    const File = fs.readFileSync(Saved);

    // The file holds the name line and the 63 picks as the field's bytes, CR LF after each.
    const Sides = [];
    const Want = [Bytes("Zoë Ünal [149]")];
    for (let R = 1; R <= 6; ++R)
      for (let G = 1; G <= Games[R]; ++G) {
        const Here = Final[R + "." + G];
        Sides.push(String(Here.Side + 1));
        Want.push(Bytes(Here.Teams[Here.Side]));
      }
    assert.ok(File.equals(Buffer.concat(Want.map(L => Buffer.concat([L, Buffer.from("\r\n")])))), "the downloaded bytes");

    // Option C of the real program, given the same name line and picks, makes the same file.
    const Made437 = Pool("option-c");
    let Keys = "c" + Bytes("Zoë Ünal [149]").toString("latin1") + "\rk";
    for (let R = 1, At = 0; R <= 6; At += Games[R], ++R) Keys += Sides.slice(At, At + Games[R]).join("") + "y\r";
    RunTambrix(Made437, Buffer.from(Keys + "y\rk\x1b", "latin1"));
    assert.ok(fs.readFileSync(path.join(Made437, "ZONAL.PIX")).equals(File), "option C writes the same bytes");

    // Option F imports the downloaded file into the picks file.
    const Import = Pool("option-f");
    fs.writeFileSync(path.join(Import, "TAMBRIX.DAT"), "");
    fs.copyFileSync(Saved, path.join(Import, "ZONAL.PIX"));
    const Screens = RunTambrix(Import, Buffer.from("fk\x1b", "latin1"));
    assert.match(Screens, /Player Zoë Ünal \[149\] added to picks file\./);
    assert.ok(fs.readFileSync(path.join(Import, "TAMBRIX.DAT")).equals(File), "the picks file holds the entry");
    assert.ok(!fs.existsSync(path.join(Import, "ZONAL.PIX")), "the imported file is removed");

    // On a phone: one round at a time, reached by its tab, and nothing wider than the screen.
    // (A phone's width without its touch emulation, which would reload the page.)
    await Tab.setViewport({width: 360, height: 740});
    assert.equal(await Picked(), "63", "the picks outlive the narrowing");
    for (let R = 1; R <= 6; ++R) {
      await Click(`#tabs .tab:nth-child(${R})`);
      const Layout = await Tab.evaluate(() => ({
        Wide: document.documentElement.scrollWidth, Inner: innerWidth,
        Shown: [...document.querySelectorAll(".round")].filter(S => getComputedStyle(S).display !== "none").map(S => S.dataset.column)}));
      assert.ok(Layout.Wide <= Layout.Inner, `round ${R} at 360 px is ${Layout.Wide} px wide`);
      assert.deepEqual(Layout.Shown, [String(R)]);
      if (process.env.SHOTS) await Tab.screenshot({path: path.join(process.env.SHOTS, `entry-360-round${R}.png`)});
    }
    if (process.env.SHOTS) {
      await Tab.setViewport({width: 1280, height: 900});
      await Tab.screenshot({path: path.join(process.env.SHOTS, "entry-1280.png"), fullPage: true});
    }
    assert.deepEqual(Stray, [], "the page asked for nothing but itself");
  } finally {
    await Browser.close();
  }
  assert.deepEqual(Failures, []);
  fs.rmSync(Work, {recursive: true, force: true});
  console.log("entry page: all checks passed");
}

Main().catch(E => {
  console.error(E);
  console.error("work files kept in " + Work);
  process.exit(1);
});
