// Starts Debian's chromium headless for the browser tests, with nothing that phones home.
"use strict";
const puppeteer = require("puppeteer-core");

const Flags = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
               "--disable-component-update", "--disable-sync", "--disable-quic"];

async function StartChromium() {
  const Args = [...Flags];
  // Chromium's sandbox refuses to run as root.
  if (process.getuid && process.getuid() === 0) Args.push("--no-sandbox");
  return puppeteer.launch({
    executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
    headless: true,
    args: Args,
    ignoreDefaultArgs: ["--enable-automation"],
  });
}

module.exports = {StartChromium};
