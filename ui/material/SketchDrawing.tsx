/** SVG drawing of sketch shapes in canvas units, shared by the editor and the thumbnails. */
import type { ReactNode } from 'react';
import {
  canvasHeight,
  canvasWidth,
  shapePath,
  sketchColors,
  symbolLabelOffset,
  symbolLabelSize,
  symbolPaths,
  symbolStrokeWidth,
  textLayout,
  type Shape,
} from '../documents/sketchShapes';

export function ShapeView({ shape }: { shape: Shape }): ReactNode {
  const color = sketchColors[shape.color];
  if (shape.kind === 'text') {
    const layout = textLayout(shape);
    return (
      <text x={shape.at[0]} y={layout.firstBaseline} fontSize={shape.fontSize} fill={color} fontFamily="Courier Prime, monospace" data-shape={shape.id}>
        {layout.lines.map((line, at) => (
          <tspan key={at} x={shape.at[0]} y={layout.firstBaseline + at * layout.lineHeight}>
            {line}
          </tspan>
        ))}
      </text>
    );
  }
  if (shape.kind === 'symbol') {
    const paths = symbolPaths[shape.symbol];
    return (
      <g transform={`translate(${shape.at[0]} ${shape.at[1]})`} data-shape={shape.id}>
        <g transform={`rotate(${shape.rotation})`}>
          {paths.fill && <path d={paths.fill} fill={color} />}
          <path d={paths.stroke} fill="none" stroke={color} strokeWidth={symbolStrokeWidth} strokeLinecap="round" strokeLinejoin="round" />
        </g>
        {shape.label && (
          <text y={symbolLabelOffset} fontSize={symbolLabelSize} textAnchor="middle" dominantBaseline="middle" fill={color} fontFamily="Courier Prime, monospace">
            {shape.label}
          </text>
        )}
      </g>
    );
  }
  return <path d={shapePath(shape)} fill="none" stroke={color} strokeWidth={shape.width} strokeLinecap="round" strokeLinejoin="round" data-shape={shape.id} />;
}

export function SketchThumbnail({ shapes, label }: { shapes: readonly Shape[]; label: string }) {
  return (
    <svg viewBox={`0 0 ${canvasWidth} ${canvasHeight}`} role="img" aria-label={label} preserveAspectRatio="xMidYMid meet" width="100%" height="100%">
      <rect width={canvasWidth} height={canvasHeight} fill="#fff" />
      {shapes.map((shape) => (
        <ShapeView key={shape.id} shape={shape} />
      ))}
    </svg>
  );
}
