// Sizes and positions in the two units of the shell: physical (device pixels)
// and logical (points; one point is the scale factor in device pixels). A
// value given to a command says its unit itself.
import { TO_IPC_KEY } from './brand.js';

export class LogicalSize {
  constructor(width, height) {
    this.width = width;
    this.height = height;
  }

  toPhysical(scaleFactor) {
    return new PhysicalSize(Math.round(this.width * scaleFactor), Math.round(this.height * scaleFactor));
  }

  [TO_IPC_KEY]() {
    return { Logical: { width: this.width, height: this.height } };
  }
}

export class PhysicalSize {
  constructor(width, height) {
    this.width = width;
    this.height = height;
  }

  toLogical(scaleFactor) {
    return new LogicalSize(this.width / scaleFactor, this.height / scaleFactor);
  }

  [TO_IPC_KEY]() {
    return { Physical: { width: this.width, height: this.height } };
  }
}

export class LogicalPosition {
  constructor(x, y) {
    this.x = x;
    this.y = y;
  }

  toPhysical(scaleFactor) {
    return new PhysicalPosition(Math.round(this.x * scaleFactor), Math.round(this.y * scaleFactor));
  }

  [TO_IPC_KEY]() {
    return { Logical: { x: this.x, y: this.y } };
  }
}

export class PhysicalPosition {
  constructor(x, y) {
    this.x = x;
    this.y = y;
  }

  toLogical(scaleFactor) {
    return new LogicalPosition(this.x / scaleFactor, this.y / scaleFactor);
  }

  [TO_IPC_KEY]() {
    return { Physical: { x: this.x, y: this.y } };
  }
}
