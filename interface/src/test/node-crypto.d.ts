// The one Node module the behaviour tests use; the interface itself never does.
declare module "node:crypto" {
  export function createHash(algorithm: string): {
    update(data: string, encoding: "utf8"): { digest(encoding: "hex"): string };
  };
}
