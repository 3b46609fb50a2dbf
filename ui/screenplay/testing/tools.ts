/**
 * Independent command-line tools that tests run on what the writers produce. A tool that is not
 * installed skips its checks on a developer machine; under CI (CI=true) it fails the suite instead,
 * because CI installs every one of them.
 */
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export function hasTool(name: string): boolean {
  const found = spawnSync('sh', ['-c', 'command -v "$1"', 'sh', name], { encoding: 'utf8' }).status === 0;
  if (!found && process.env.CI === 'true') throw new Error(`The tool ${name} is required under CI but is not installed.`);
  return found;
}

export interface ToolResult {
  status: number | null;
  stdout: string;
  stderr: string;
}

export function runTool(command: string, args: readonly string[], options: { input?: string; env?: NodeJS.ProcessEnv; cwd?: string; timeout?: number } = {}): ToolResult {
  const result = spawnSync(command, args, {
    encoding: 'utf8',
    input: options.input,
    env: options.env ?? process.env,
    cwd: options.cwd,
    timeout: options.timeout ?? 60_000,
    maxBuffer: 64 * 1024 * 1024,
  });
  if (result.error !== undefined) throw result.error;
  return { status: result.status, stdout: result.stdout, stderr: result.stderr };
}

/** Runs the tool and answers its standard output; a non-zero exit fails with its error output. */
export function toolOutput(command: string, args: readonly string[], options: { input?: string; env?: NodeJS.ProcessEnv; cwd?: string; timeout?: number } = {}): string {
  const result = runTool(command, args, options);
  if (result.status !== 0) throw new Error(`${command} ${args.join(' ')} exited with ${result.status}: ${result.stderr}${result.stdout}`);
  return result.stdout;
}

/** A temporary folder for one test file; `dispose` removes it. */
export function scratchFolder(prefix: string): { path: string; file: (name: string, data: string | Uint8Array) => string; dispose: () => void } {
  const path = mkdtempSync(join(tmpdir(), `qh-${prefix}-`));
  return {
    path,
    file(name, data) {
      const target = join(path, name);
      writeFileSync(target, data);
      return target;
    },
    dispose() {
      rmSync(path, { recursive: true, force: true });
    },
  };
}

// The Debian interpreter carries the Debian Python packages (python3-docx); a python3 earlier on
// the PATH may not.
const pythonCommand = existsSync('/usr/bin/python3') ? '/usr/bin/python3' : 'python3';

/** Runs a short Python program with arguments and answers its standard output. */
export function python(program: string, args: readonly string[] = []): string {
  return execFileSync(pythonCommand, ['-c', program, ...args], { encoding: 'utf8', maxBuffer: 64 * 1024 * 1024 });
}
