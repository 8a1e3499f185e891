// node screenshot.js PAGE.html OUT.png WIDTH [HEIGHT]: a picture of a page, for looking at it.
"use strict";
const path = require("path");
const {StartChromium} = require("./launch");

(async () => {
  const [Page, Out, Width, Height] = process.argv.slice(2);
  const Browser = await StartChromium();
  try {
    const Tab = await Browser.newPage();
    await Tab.setViewport({width: +Width, height: +(Height || 900), deviceScaleFactor: 1});
    await Tab.goto("file://" + path.resolve(Page));
    if (process.env.PICKS) {
      // Picks the first PICKS games, first team each time, as a player part way through would.
      const Buttons = await Tab.$$("[data-game] button:first-child");
      for (let I = 0; I < +process.env.PICKS; ++I) {
        await Buttons[I].evaluate(B => B.scrollIntoView({block: "center"}));
        await Buttons[I].click();
      }
    }
    if (process.env.NAME) {
      await Tab.type("#name", process.env.NAME);
      if (process.env.GUESS) await Tab.type("#guess", process.env.GUESS);
    }
    await Tab.evaluate(() => scrollTo(0, 0));
    await Tab.screenshot({path: Out, fullPage: !!process.env.FULL});
  } finally {
    await Browser.close();
  }
})().catch(E => { console.error(E); process.exit(1); });
