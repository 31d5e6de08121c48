// Drives tarvo-mcp with the official MCP TypeScript SDK's stdio client and prints what it saw as
// one JSON object. Arguments: SDK folder (holding node_modules), tarvo-mcp path, socket path, and
// the scenario: "protocol" (default: the server's shape, two tool calls, ping, a refusal) or
// "capture" (one tarvo_capture call). The approved token comes in TARVO_INTEROP_TOKEN (never on a
// command line). The token and the socket path reach the bridge only through the client's env.
import { join } from "node:path";
import { pathToFileURL } from "node:url";

const [sdkDir, bridge, socketPath, scenario = "protocol"] = process.argv.slice(2);
const token = process.env.TARVO_INTEROP_TOKEN ?? "";
const sdk = join(sdkDir, "node_modules", "@modelcontextprotocol", "sdk", "dist", "esm", "client");
const { Client } = await import(pathToFileURL(join(sdk, "index.js")).href);
const { StdioClientTransport } = await import(pathToFileURL(join(sdk, "stdio.js")).href);

function connectWith(tokenText) {
  const client = new Client({ name: "tarvo-interop", version: "1.0.0" });
  const transport = new StdioClientTransport({
    command: bridge,
    args: [],
    env: { TARVO_TOKEN: tokenText, TARVO_SOCKET_PATH: socketPath },
    stderr: "pipe",
  });
  return { client, connected: client.connect(transport, { timeout: 10000 }) };
}

const out = {};
const { client, connected } = connectWith(token);
await connected;
if (scenario === "capture") {
  out.capture = await client.callTool({ name: "tarvo_capture", arguments: {} }, undefined, { timeout: 30000 });
  await client.close();
  process.stdout.write(JSON.stringify(out) + "\n");
  process.exit(0);
}
out.serverVersion = client.getServerVersion();
out.capabilities = client.getServerCapabilities();
out.tools = (await client.listTools(undefined, { timeout: 10000 })).tools.map((t) => t.name);
out.status = await client.callTool({ name: "tarvo_status", arguments: {} }, undefined, { timeout: 10000 });
out.recent = await client.callTool({ name: "tarvo_recent", arguments: { limit: 5 } }, undefined, { timeout: 10000 });
out.ping = await client.ping({ timeout: 10000 });
await client.close();

const refused = connectWith("not-an-approved-token");
try {
  await refused.connected;
  out.refused = { connected: true };
} catch (error) {
  out.refused = { connected: false, code: error.code ?? null, message: String(error.message ?? error) };
}
try {
  await refused.client.close();
} catch {}

process.stdout.write(JSON.stringify(out) + "\n");
process.exit(0);
