// A very small W3C WebDriver client over node:http: just what the
// end-to-end tests need, so the tests install nothing from npm.
import http from "node:http";

const REQUEST_TIMEOUT_MS = 60000;

function request(port, method, path, body) {
  const payload = body === undefined ? undefined : JSON.stringify(body);
  return new Promise((resolve, reject) => {
    const outgoing = http.request(
      {
        host: "127.0.0.1",
        port,
        method,
        path,
        headers: payload
          ? { "Content-Type": "application/json; charset=utf-8", "Content-Length": Buffer.byteLength(payload) }
          : {},
      },
      (incoming) => {
        const chunks = [];
        incoming.on("data", (chunk) => chunks.push(chunk));
        incoming.on("end", () => {
          const text = Buffer.concat(chunks).toString("utf8");
          let parsed;
          try {
            parsed = text ? JSON.parse(text) : {};
          } catch {
            reject(new Error(`WebDriver ${method} ${path}: unreadable answer ${text.slice(0, 200)}`));
            return;
          }
          const value = parsed.value;
          // Errors come with an HTTP error status; a script's own answer may well
          // be an object with an `error` member.
          if (incoming.statusCode >= 400) {
            const error = new Error(`WebDriver ${method} ${path}: ${value?.error}: ${value?.message}`);
            error.webdriver = value;
            reject(error);
            return;
          }
          resolve(value);
        });
      },
    );
    outgoing.on("error", reject);
    // A driver that never answers (an application that did not start) must
    // fail the test instead of hanging the stage.
    outgoing.setTimeout(REQUEST_TIMEOUT_MS, () =>
      outgoing.destroy(new Error(`WebDriver ${method} ${path}: no answer within ${REQUEST_TIMEOUT_MS} ms`)),
    );
    if (payload) outgoing.write(payload);
    outgoing.end();
  });
}

/** Waits until a driver answers GET /status on the port. */
export async function waitForDriver(port, timeoutMs = 10000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    try {
      await request(port, "GET", "/status");
      return;
    } catch (error) {
      if (Date.now() > deadline) throw new Error(`WebDriver did not answer on port ${port}: ${error.message}`);
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  }
}

const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

/** One WebDriver session. */
export class Session {
  constructor(port, id) {
    this.port = port;
    this.id = id;
  }

  static async create(port, capabilities) {
    const value = await request(port, "POST", "/session", { capabilities });
    return new Session(port, value.sessionId);
  }

  command(method, path, body) {
    return request(this.port, method, `/session/${this.id}${path}`, body);
  }

  /** Runs a function body in the page; `arguments` holds args. */
  execute(script, args = []) {
    return this.command("POST", "/execute/sync", { script, args });
  }

  /** Runs an async function body; its last argument is the callback that ends it. */
  executeAsync(script, args = []) {
    return this.command("POST", "/execute/async", { script, args });
  }

  setTimeouts(timeouts) {
    return this.command("POST", "/timeouts", timeouts);
  }

  url() {
    return this.command("GET", "/url");
  }

  navigate(url) {
    return this.command("POST", "/url", { url });
  }

  /** The document's title (the page's, not the native window's). */
  documentTitle() {
    return this.command("GET", "/title");
  }

  /** A PNG of the page, base64. */
  screenshot() {
    return this.command("GET", "/screenshot");
  }

  async findElement(css) {
    const value = await this.command("POST", "/element", { using: "css selector", value: css });
    return new Element(this, value[ELEMENT]);
  }

  async findElements(css) {
    const values = await this.command("POST", "/elements", { using: "css selector", value: css });
    return values.map((value) => new Element(this, value[ELEMENT]));
  }

  delete() {
    return request(this.port, "DELETE", `/session/${this.id}`);
  }
}

export class Element {
  constructor(session, id) {
    this.session = session;
    this.id = id;
  }

  command(method, path, body) {
    return this.session.command(method, `/element/${this.id}${path}`, body);
  }

  click() {
    return this.command("POST", "/click", {});
  }

  /** Types text into the element (WebDriver key codes allowed). */
  sendKeys(text) {
    return this.command("POST", "/value", { text });
  }

  clear() {
    return this.command("POST", "/clear", {});
  }

  text() {
    return this.command("GET", "/text");
  }

  attribute(name) {
    return this.command("GET", `/attribute/${encodeURIComponent(name)}`);
  }

  property(name) {
    return this.command("GET", `/property/${encodeURIComponent(name)}`);
  }
}
