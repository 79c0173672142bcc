// Each line is wrong; the test expects the checker to refuse every one.
import { BaseDirectory, Image, LogicalSize, ShellError, getCurrentWindow, path, resizeCapsule } from '/client/index.js';

export async function wrong(): Promise<void> {
  await getCurrentWindow().setSize({ width: 1, height: 2 }); // expect-error
  await path.resolveDirectory(42, 'x'); // expect-error
  const n: number = await path.documentDir(); // expect-error
  await Image.new([0], '1', 1); // expect-error
  new LogicalSize('a', 1); // expect-error
  BaseDirectory.Home = 3; // expect-error
  await resizeCapsule('yes'); // expect-error
  const u: () => Promise<string> = await getCurrentWindow().onFocusChanged(() => {}); // expect-error
  const k: 'denied' = new ShellError('x').kind; // expect-error
}
